// The model lists of the converter's data steps (see ModelLists.h).
#include <holmtrev/ModelLists.h>

#include <clientdb/stock.h>

#include <iterator>
#include <vector>

namespace holmtrev {

namespace {

// Each list in append order: ModelID, ModelName, channels, sensor inputs,
// relay outputs, audio inputs, audio outputs.
constexpr ListedModel kOnly_8[] = {
    {0x0400880F, "[Wooju/TNH] RM0412", 4, 4, 1, 1, 1},    {0x04008810, "[Wooju/TNH] RM0824", 8, 8, 2, 2, 1},
    {0x04008811, "[Wooju/TNH] RM1648", 16, 16, 4, 4, 1},  {0x04050800, "[Wooju/TNH] E0412", 4, 4, 4, 1, 1},
    {0x04050801, "[Wooju/TNH] DT-400E", 4, 4, 4, 1, 1},   {0x04050802, "[Wooju/TNH] H0412", 4, 4, 4, 1, 1},
    {0x04050803, "[Wooju/TNH] E0824", 8, 4, 4, 1, 1},     {0x04050804, "[Wooju/TNH] DT-800E", 8, 4, 4, 1, 1},
    {0x04050805, "[Wooju/TNH] H0824", 8, 4, 4, 1, 1},     {0x04050806, "[Wooju/TNH] E1648", 16, 4, 4, 1, 1},
    {0x04050807, "[Wooju/TNH] DT-1600E", 16, 4, 4, 1, 1}, {0x04050808, "[Wooju/TNH] H1648", 16, 4, 4, 1, 1},
    {0x04050809, "[Wooju/TNH] F0412", 4, 4, 4, 4, 1},     {0x0405080A, "[Wooju/TNH] F0824", 8, 8, 8, 8, 1},
    {0x0405080B, "[Wooju/TNH] F1648", 16, 16, 16, 16, 1}, {0x0405080C, "[Wooju/TNH] O0412", 4, 4, 4, 4, 1},
    {0x0405080D, "[Wooju/TNH] O0824", 8, 8, 8, 8, 1},     {0x0405080E, "[Wooju/TNH] O1648", 16, 16, 16, 16, 1},
    {0x04058012, "[Wooju/TNH] CN Series", 1, 1, 1, 1, 1},
};
// Build 9 is a TwoGuardedInserts step whose first list is empty, so these five rows sit in the
// second slot. GuardValues counts them only for later builds: a query for build 9 itself returns
// before they are added, whichever list is asked for, while build 10 already sees them.
constexpr ListedModel kThen_9[] = {
    {0x00048003, "[CNB] IDP4000VD", 1, 1, 1, 1, 1}, {0x00048004, "[CNB] IDP4000VR", 1, 1, 1, 1, 1},
    {0x00048005, "[CNB] IVP4000VR", 1, 1, 1, 1, 1}, {0x00049806, "[CNB] IJB2000", 1, 1, 1, 1, 1},
    {0x00040006, "[Sony] SNC-DF50", 1, 2, 2, 1, 1},
};
// The last three IDs return in kOnly_41 under other names with the same counts, and 0x00030010
// returns in kOnly_37. A change to an ID here must be carried into those update lists, or they
// will carry an ID that no insert list supplies.
constexpr ListedModel kOnly_10[] = {
    {0x00030010, "[Axis] 214PTZ", 1, 1, 1, 1, 1},
    {0x0005080E, "[Ruvoro] CTRH0412", 4, 4, 4, 1, 1},
    {0x0005080F, "[Ruvoro] CTRH0824", 8, 4, 4, 1, 1},
    {0x00050810, "[Ruvoro] CTRH1648", 16, 4, 4, 1, 1},
};
// The low digits overlap with the list for build 8: 0x0000880F here and 0x0400880F there are
// different models with different counts. Compare the full 32-bit ModelID, never a masked part of
// it.
constexpr ListedModel kOnly_11[] = {
    {0x0000880D, "[Rifatron] MM-412", 4, 4, 1, 1, 1},    {0x0000880E, "[Rifatron] MM-824", 8, 8, 2, 2, 1},
    {0x0000880F, "[Rifatron] MM-1648", 16, 16, 4, 4, 1}, {0x00008810, "[Rifatron] SM-412", 4, 4, 1, 1, 1},
    {0x00008811, "[Rifatron] SM-824", 8, 4, 1, 1, 1},    {0x00008812, "[Rifatron] SM-1648", 16, 4, 1, 1, 1},
};
// Rows stay in append order, which is not ID order: the three 0x000508xx rows come before the
// 0x000300xx ones. Several rows have zero relay outputs, for example 0x00030011 and 0x00030019.
// GuardValues passes that fact on when it counts action items, so changing a zero relay count can
// shift the action value of every later guarded build.
constexpr ListedModel kOnly_12[] = {
    {0x00050811, "[Ruvoro] CTRS0412", 4, 4, 4, 4, 1},     {0x00050812, "[Ruvoro] CTRS0824", 8, 8, 8, 8, 1},
    {0x00050813, "[Ruvoro] CTRS1648", 16, 16, 16, 16, 1}, {0x00030011, "[Axis] 209FD", 1, 0, 0, 0, 0},
    {0x00030012, "[Axis] 209MFD", 1, 1, 1, 0, 0},         {0x00030013, "[Axis] 212PTZ", 1, 1, 1, 1, 1},
    {0x00030014, "[Axis] 215PTZ", 1, 1, 1, 1, 1},         {0x00030015, "[Axis] 216FD", 1, 1, 1, 1, 1},
    {0x00030016, "[Axis] 216MFD", 1, 1, 1, 1, 1},         {0x00030017, "[Axis] 221", 1, 2, 1, 0, 0},
    {0x00031818, "[Axis] 243QA", 1, 1, 1, 0, 0},          {0x00030019, "[Axis] M1031-W", 1, 1, 0, 1, 1},
    {0x0003001A, "[Axis] M3011", 1, 0, 0, 0, 0},          {0x0003001B, "[Axis] M3014", 1, 0, 0, 0, 0},
    {0x0003001C, "[Axis] P3344", 1, 1, 1, 1, 1},          {0x0003001D, "[Axis] Q1755", 1, 2, 0, 1, 1},
    {0x0003181E, "[Axis] Q7404", 1, 2, 0, 1, 1},          {0x0003181F, "[Axis] Q7406", 1, 2, 1, 0, 0},
    {0x00030020, "[Axis] P1311", 1, 1, 1, 1, 1},          {0x00030021, "[Axis] M1011W", 1, 1, 1, 0, 0},
    {0x00031822, "[Axis] M7011", 1, 0, 0, 0, 0},
};
// Forty rows, so every guarded build after 13 has its video, audio and firmware values raised by
// 40 from this list alone. The last byte runs on without a gap from 0x07 to 0x2E even where the
// digits before it change, as from 0x00070027 to 0x00071828. The sequence is continued in kOnly_14
// and kOnly_64.
constexpr ListedModel kOnly_13[] = {
    {0x00070007, "[ACTi] ACM-1231", 1, 0, 0, 1, 1},      {0x00070008, "[ACTi] ACM-1232", 1, 0, 0, 1, 1},
    {0x00070009, "[ACTi] ACM-1511", 1, 0, 0, 1, 1},      {0x0007000A, "[ACTi] ACM-5601", 1, 1, 1, 1, 1},
    {0x0007000B, "[ACTi] ACM-3401", 1, 0, 0, 1, 1},      {0x0007000C, "[ACTi] ACM-3411", 1, 0, 0, 1, 1},
    {0x0007000D, "[ACTi] ACM-3511", 1, 0, 0, 1, 1},      {0x0007000E, "[ACTi] ACM-3701", 1, 0, 0, 1, 1},
    {0x0007000F, "[ACTi] ACM-3703", 1, 0, 0, 1, 1},      {0x00070010, "[ACTi] ACM-7411", 1, 1, 1, 1, 1},
    {0x00070011, "[ACTi] ACM-4200", 1, 0, 0, 1, 1},      {0x00070012, "[ACTi] ACM-4201", 1, 0, 0, 1, 1},
    {0x00070013, "[ACTi] ACM-4000", 1, 0, 0, 1, 1},      {0x00070014, "[ACTi] ACM-4001", 1, 0, 0, 1, 1},
    {0x00070015, "[ACTi] ACM-8201", 1, 1, 1, 1, 1},      {0x00070016, "[ACTi] ACM-8211", 1, 1, 1, 1, 1},
    {0x00070017, "[ACTi] CAM-6600", 1, 8, 1, 1, 1},      {0x00070018, "[ACTi] ACM-5001", 1, 1, 1, 1, 1},
    {0x00070019, "[ACTi] ACM-5711", 1, 1, 1, 1, 1},      {0x0007001A, "[ACTi] CAM-5201", 1, 1, 1, 1, 0},
    {0x0007001B, "[ACTi] CAM-5221", 1, 1, 1, 1, 0},      {0x0007001C, "[ACTi] CAM-5301", 1, 1, 1, 0, 0},
    {0x0007001D, "[ACTi] CAM-5321", 1, 1, 1, 0, 0},      {0x0007001E, "[ACTi] ACM-1011", 1, 0, 0, 1, 1},
    {0x0007001F, "[ACTi] ACM-1431", 1, 0, 0, 1, 1},      {0x00070020, "[ACTi] ACM-1432", 1, 0, 0, 1, 1},
    {0x00070021, "[ACTi] ACM-3001", 1, 0, 0, 1, 1},      {0x00070022, "[ACTi] ACM-3011", 1, 0, 0, 1, 1},
    {0x00070023, "[ACTi] ACM-3211", 1, 0, 0, 1, 1},      {0x00070024, "[ACTi] ACM-3311", 1, 0, 0, 1, 1},
    {0x00070025, "[ACTi] ACM-3601", 1, 0, 0, 0, 0},      {0x00070026, "[ACTi] ACM-3603", 1, 0, 0, 0, 0},
    {0x00070027, "[ACTi] CAM-7300", 1, 1, 1, 1, 1},      {0x00071828, "[ACTi] ACD-2000Q", 4, 2, 2, 1, 1},
    {0x00071829, "[ACTi] ACD-2100", 1, 2, 2, 1, 1},      {0x0007182A, "[ACTi] ACD-2300", 8, 16, 16, 8, 8},
    {0x0007182B, "[ACTi] ACD-2400", 16, 32, 32, 16, 16}, {0x0007182C, "[ACTi] SED-2120", 1, 2, 2, 0, 0},
    {0x0007182D, "[ACTi] SED-2610", 8, 16, 16, 8, 8},    {0x0007182E, "[ACTi] ACD-3100", 1, 2, 2, 1, 1},
};
// Thirty rows of one ID range are followed by three that carry on from kOnly_13: 0x0007182F comes
// after its last entry 0x0007182E, then 0x00070030 and 0x00070031. kOnly_64 picks up at
// 0x00070032, so new IDs in that range must be checked against all three lists.
constexpr ListedModel kOnly_14[] = {
    {0x00040007, "[Sony] SNC-RZ30N", 1, 3, 2, 0, 0},  {0x00040008, "[Sony] SNC-RZ30P", 1, 3, 2, 0, 0},
    {0x00040009, "[Sony] SNC-Z20N", 1, 1, 2, 0, 0},   {0x0004000A, "[Sony] SNC-Z20P", 1, 1, 2, 0, 0},
    {0x0004000B, "[Sony] SNC-CS11", 1, 1, 1, 1, 1},   {0x0004000C, "[Sony] SNC-DF40N", 1, 1, 2, 1, 1},
    {0x0004000D, "[Sony] SNC-DF40P", 1, 1, 2, 1, 1},  {0x0004000E, "[Sony] SNC-DF70N", 1, 1, 2, 1, 1},
    {0x0004000F, "[Sony] SNC-DF70P", 1, 1, 2, 1, 1},  {0x00040010, "[Sony] SNC-P1", 1, 1, 1, 1, 1},
    {0x00040011, "[Sony] SNC-RZ25N", 1, 2, 2, 1, 1},  {0x00040012, "[Sony] SNC-RZ25P", 1, 2, 2, 1, 1},
    {0x00040013, "[Sony] SNC-RX530P", 1, 2, 2, 1, 1}, {0x00040014, "[Sony] SNC-RX570P", 1, 2, 2, 1, 1},
    {0x00040015, "[Sony] SNC-RX550N", 1, 2, 2, 1, 1}, {0x00040016, "[Sony] SNC-RX550P", 1, 2, 2, 1, 1},
    {0x00040017, "[Sony] SNC-RZ50N", 1, 2, 2, 1, 1},  {0x00040018, "[Sony] SNC-RZ50P", 1, 2, 2, 1, 1},
    {0x00040019, "[Sony] SNC-CS50N", 1, 2, 2, 1, 1},  {0x0004001A, "[Sony] SNC-CS50P", 1, 2, 2, 1, 1},
    {0x0004001B, "[Sony] SNC-DF50N", 1, 2, 2, 1, 1},  {0x0004001C, "[Sony] SNC-DF50P", 1, 2, 2, 1, 1},
    {0x0004001D, "[Sony] SNC-DF80N", 1, 2, 2, 1, 1},  {0x0004001E, "[Sony] SNC-DF80P", 1, 2, 2, 1, 1},
    {0x0004001F, "[Sony] SNC-DF85N", 1, 2, 2, 1, 1},  {0x00040020, "[Sony] SNC-DF85P", 1, 2, 2, 1, 1},
    {0x00040021, "[Sony] SNC-CS20", 1, 1, 2, 1, 1},   {0x00040022, "[Sony] SNC-DM110", 1, 1, 2, 1, 1},
    {0x00040023, "[Sony] SNC-DM160", 1, 1, 2, 1, 1},  {0x00040024, "[Sony] SNC-DM160", 1, 1, 2, 1, 1},
    {0x0007182F, "[ACTi] TCD-2500", 1, 2, 1, 1, 1},   {0x00070030, "[ACTi] TCM-5311", 1, 1, 1, 1, 1},
    {0x00070031, "[ACTi] TCM-4301", 1, 1, 1, 1, 1},
};
// Builds 15 and 17 have no step and build 16 has no rows, so the guard values for build 18 differ
// from those for build 14 only by the 33 rows of kOnly_14.
constexpr ListedModel kOnly_18[] = {
    {0x00048080, "[CNB] IDC4000T", 1, 1, 1, 1, 1},
    {0x00030023, "[Axis] 211", 1, 1, 1, 0, 0},
    {0x00030024, "[Axis] 211A", 1, 1, 1, 1, 1},
};
// This is the last non-empty list that GuardValues can count. The IDs follow 0x04058012, the final
// row of the build 8 list. The step also names an operation that its enumerator places before the
// insert.
constexpr ListedModel kOnly_24[] = {
    {0x04058013, "[Wooju/TNH] CN-S6500", 1, 1, 1, 1, 1},
    {0x04058014, "[Wooju/TNH] CN-S8500", 1, 1, 1, 1, 1},
};
// From here on the lists belong to steps without a guard, so adding or removing rows no longer
// alters any result of GuardValues. The last row has an ID from a different range than the other
// 21, so the list cannot be treated as a single contiguous block.
constexpr ListedModel kOnly_30[] = {
    {0x00081800, "[Truen] TCS-200", 1, 2, 2, 1, 1},    {0x00081801, "[Truen] TCS-300", 1, 2, 2, 1, 1},
    {0x00081802, "[Truen] TCS-400", 4, 4, 4, 1, 1},    {0x00081803, "[Truen] TCS-2000", 1, 2, 2, 1, 1},
    {0x00081804, "[Truen] D1 Decoder", 1, 2, 2, 1, 1}, {0x00081805, "[Truen] Megapixel Decoder", 1, 2, 2, 1, 0},
    {0x00080006, "[Truen] TCAM-230N", 1, 1, 1, 1, 1},  {0x00080007, "[Truen] TCAM-251", 1, 1, 1, 1, 1},
    {0x00080008, "[Truen] TCAM-330", 1, 1, 1, 1, 1},   {0x00080009, "[Truen] TCAM-351", 1, 1, 1, 1, 1},
    {0x0008000A, "[Truen] TCAM-270L", 1, 4, 0, 1, 1},  {0x0008000B, "[Truen] TCAM-270M", 1, 4, 2, 1, 1},
    {0x0008000C, "[Truen] TCAM-270H", 1, 4, 2, 1, 1},  {0x0008000D, "[Truen] TCAM-270W", 1, 4, 2, 1, 1},
    {0x0008000E, "[Truen] TCAM-370L", 1, 4, 0, 1, 1},  {0x0008000F, "[Truen] TCAM-370M", 1, 4, 2, 1, 1},
    {0x00080010, "[Truen] TCAM-370H", 1, 4, 2, 1, 1},  {0x00080011, "[Truen] TCAM-370W", 1, 4, 2, 1, 1},
    {0x00080012, "[Truen] TCAM-530N", 1, 1, 1, 1, 1},  {0x00080013, "[Truen] TCAM-531N", 1, 1, 1, 1, 1},
    {0x00080014, "[Truen] TCAM-532N", 1, 1, 1, 1, 1},  {0x0405801B, "[Wooju/TNH] CN-S1300M", 1, 1, 1, 1, 1},
};
// Most of these rows are given new values later: 0x00030025 in kOnly_37, the five 0x000508xx rows
// in kOnly_41, and three of those again in kOnly_42. This list must keep the values as they stood
// at build 31, because the later changes are separate steps.
constexpr ListedModel kOnly_31[] = {
    {0x00030025, "[Axis] Q6032E", 1, 1, 1, 0, 0},      {0x00030026, "[Axis] P5534", 1, 1, 1, 1, 1},
    {0x00050814, "[Ruvoro] CTRD0412", 4, 2, 1, 1, 1},  {0x00050815, "[Ruvoro] CTRD0824", 8, 2, 1, 1, 1},
    {0x00050816, "[Ruvoro] CTRD1648", 16, 2, 1, 1, 1}, {0x00050817, "[Ruvoro] CTRH0824G", 8, 4, 4, 1, 1},
    {0x00050818, "[Ruvoro] CTRS0824G", 8, 8, 8, 8, 1},
};
// The list mixes four ID ranges. 0x00091800 and 0x00091801 are named again in kThen_48, and the
// range opened by 0x00098000 and 0x0009A001 is continued in kOnly_34.
constexpr ListedModel kOnly_33[] = {
    {0x0405081D, "[Wooju/TNH] P0412", 4, 4, 4, 4, 1},   {0x0405081E, "[Wooju/TNH] S0412", 4, 4, 4, 4, 1},
    {0x0405081F, "[Wooju/TNH] S0824", 8, 8, 8, 8, 1},   {0x04050820, "[Wooju/TNH] S1648", 16, 16, 16, 16, 1},
    {0x04008821, "[Wooju/TNH] DT-400M", 4, 4, 4, 4, 1}, {0x04008822, "[Wooju/TNH] DT-400S", 4, 4, 4, 4, 1},
    {0x04008823, "[Wooju/TNH] DT-800S", 8, 8, 8, 8, 1}, {0x04008824, "[Wooju/TNH] DT-1600S", 16, 16, 16, 16, 1},
    {0x00091800, "[Cellinx] MR-900", 1, 1, 1, 1, 1},    {0x00091801, "[Cellinx] MR-904", 4, 1, 1, 1, 1},
    {0x00098000, "[Arecont] AV5105", 1, 1, 1, 0, 0},    {0x0009A001, "[Arecont] AV8185", 4, 1, 1, 0, 0},
};
// Continues the range begun in kOnly_33, with final digits running from 002 to 011 in hexadecimal.
// In both lists the rows whose ID starts 0x0009A have four channels and those starting 0x00098
// have one: 0x0009A005 has four, 0x00098006 has one.
constexpr ListedModel kOnly_34[] = {
    {0x00098002, "[Arecont] AV1305", 1, 1, 1, 0, 0}, {0x00098003, "[Arecont] AV2105", 1, 1, 1, 0, 0},
    {0x00098004, "[Arecont] AV3105", 1, 1, 1, 0, 0}, {0x0009A005, "[Arecont] AV8365", 4, 1, 1, 0, 0},
    {0x00098006, "[Arecont] AV1355", 1, 1, 1, 0, 0}, {0x00098007, "[Arecont] AV2155", 1, 1, 1, 0, 0},
    {0x00098008, "[Arecont] AV3155", 1, 1, 1, 0, 0}, {0x00098009, "[Arecont] AV5155", 1, 1, 1, 0, 0},
    {0x0009800A, "[Arecont] AV3135", 1, 1, 1, 0, 0}, {0x0009800B, "[Arecont] AV1300", 1, 1, 1, 0, 0},
    {0x0009800C, "[Arecont] AV2100", 1, 1, 1, 0, 0}, {0x0009800D, "[Arecont] AV3100", 1, 1, 1, 0, 0},
    {0x0009800E, "[Arecont] AV5100", 1, 1, 1, 0, 0}, {0x0009800F, "[Arecont] AV3130", 1, 1, 1, 0, 0},
    {0x0009A010, "[Arecont] AV8180", 4, 1, 1, 0, 0}, {0x0009A011, "[Arecont] AV8360", 4, 1, 1, 0, 0},
};
// An update list: all five IDs were introduced by kOnly_10, kOnly_12 or kOnly_31. Only the
// spelling of the names differs, and the five counts repeat the earlier ones exactly. Each row
// still has to be complete, since a ListedModel holds the full set of values and has no way to
// mark a field as unchanged.
constexpr ListedModel kOnly_37[] = {
    {0x00030010, "[Axis] 214 PTZ", 1, 1, 1, 1, 1}, {0x00030013, "[Axis] 212 PTZ", 1, 1, 1, 1, 1},
    {0x00030014, "[Axis] 215 PTZ", 1, 1, 1, 1, 1}, {0x00030021, "[Axis] M1011-W", 1, 1, 1, 0, 0},
    {0x00030025, "[Axis] Q6032-E", 1, 1, 1, 0, 0},
};
// This single ID fills the gap that kOnly_39 leaves between 0x00030028 and 0x0003002A. The two
// lists therefore share no ID although their ranges interleave.
constexpr ListedModel kOnly_38[] = {
    {0x00030029, "[Axis] P1346", 1, 1, 1, 1, 1},
};
// The range skips 0x00030029, which kOnly_38 has already used. Filling the gap here would insert
// the same ID in two consecutive steps.
constexpr ListedModel kOnly_39[] = {
    {0x00030027, "[Axis] M1011", 1, 1, 1, 0, 0},     {0x00030028, "[Axis] P1344", 1, 1, 1, 1, 1},
    {0x0003002A, "[Axis] 209FD-R", 1, 0, 0, 0, 0},   {0x0003002B, "[Axis] 216FD-V", 1, 1, 1, 1, 1},
    {0x0003002C, "[Axis] 216MFD-V", 1, 1, 1, 1, 0},  {0x0003002D, "[Axis] 225FD", 1, 2, 1, 0, 0},
    {0x0003002E, "[Axis] P3301-V", 1, 1, 1, 1, 1},   {0x0003002F, "[Axis] P3343", 1, 1, 1, 1, 1},
    {0x00030030, "[Axis] P3343-V", 1, 1, 1, 1, 1},   {0x00030031, "[Axis] P3343-VE", 1, 1, 1, 1, 1},
    {0x00030032, "[Axis] P3344-V", 1, 1, 1, 1, 1},   {0x00030033, "[Axis] P3344-VE", 1, 1, 1, 1, 1},
    {0x00030034, "[Axis] 215 PTZ-E", 1, 0, 0, 0, 0}, {0x00030035, "[Axis] 232D+", 1, 4, 4, 0, 0},
};
// The last two numbers are audio inputs, then audio outputs, and here they are easy to swap by
// mistake: 0x00050819 has 16 channels, one audio input and 16 audio outputs. The last three IDs
// are named again in kOnly_42.
constexpr ListedModel kOnly_40[] = {
    {0x00050819, "[Ruvoro] S3016", 16, 16, 16, 1, 16}, {0x0005081A, "[Ruvoro] S3008", 8, 8, 8, 1, 8},
    {0x0005081B, "[Ruvoro] S3004", 4, 4, 4, 1, 4},     {0x0005081C, "[Ruvoro] H3016", 16, 4, 4, 1, 1},
    {0x0005081D, "[Ruvoro] H3008", 8, 4, 4, 1, 1},     {0x0005081E, "[Ruvoro] H3004", 4, 4, 4, 1, 1},
    {0x0005081F, "[Ruvoro] D2016", 16, 1, 1, 1, 1},    {0x00050820, "[Ruvoro] D2008", 8, 1, 1, 1, 1},
    {0x00050821, "[Ruvoro] D2004", 4, 1, 1, 1, 1},
};
// Repeats the eleven IDs that kOnly_10, kOnly_12 and kOnly_31 introduced from 0x0005080E to
// 0x00050818. Seven change in name only. The other four, 0x00050811 to 0x00050813 and 0x00050818,
// also exchange their audio counts: 0x00050813 goes from 16 inputs and one output to one input and
// 16 outputs.
constexpr ListedModel kOnly_41[] = {
    {0x0005080E, "[Ruvoro] H0412", 4, 4, 4, 1, 1},   {0x0005080F, "[Ruvoro] H0824", 8, 4, 4, 1, 1},
    {0x00050810, "[Ruvoro] H1648", 16, 4, 4, 1, 1},  {0x00050811, "[Ruvoro] S0424", 4, 4, 4, 1, 4},
    {0x00050812, "[Ruvoro] S0824", 8, 8, 8, 1, 8},   {0x00050813, "[Ruvoro] S1648", 16, 16, 16, 1, 16},
    {0x00050814, "[Ruvoro] HD0412", 4, 2, 1, 1, 1},  {0x00050815, "[Ruvoro] HD0824", 8, 2, 1, 1, 1},
    {0x00050816, "[Ruvoro] HD1648", 16, 2, 1, 1, 1}, {0x00050817, "[Ruvoro] H0824G", 8, 4, 4, 1, 1},
    {0x00050818, "[Ruvoro] S0824G", 8, 8, 8, 1, 8},
};
// The names change and the counts stay. 0x00050814 to 0x00050816 were already updated by kOnly_41,
// so their final names depend on build 42 running after build 41. In reverse order the older names
// would win.
constexpr ListedModel kOnly_42[] = {
    {0x0005081F, "[Ruvoro] H2016", 16, 1, 1, 1, 1}, {0x00050820, "[Ruvoro] H2008", 8, 1, 1, 1, 1},
    {0x00050821, "[Ruvoro] H2004", 4, 1, 1, 1, 1},  {0x00050814, "[Ruvoro] P0412", 4, 2, 1, 1, 1},
    {0x00050815, "[Ruvoro] P0824", 8, 2, 1, 1, 1},  {0x00050816, "[Ruvoro] P1648", 16, 2, 1, 1, 1},
};
// Two separate ranges of four rows each. The second, 0x000A8000 onwards, is extended by kFirst_58,
// which starts at 0x000A8005 there.
constexpr ListedModel kOnly_43[] = {
    {0x000A0000, "[Basler] BIP-640c", 1, 1, 1, 0, 0},     {0x000A0001, "[Basler] BIP-1000c", 1, 1, 1, 0, 0},
    {0x000A0002, "[Basler] BIP-1300c", 1, 1, 1, 0, 0},    {0x000A0003, "[Basler] BIP-1600c", 1, 1, 1, 0, 0},
    {0x000A8000, "[Pelco] Spectra IV IP", 1, 0, 0, 0, 0}, {0x000A8001, "[Pelco] Spectra Mini IP", 1, 0, 0, 0, 0},
    {0x000A8002, "[Pelco] IP110", 1, 0, 0, 0, 0},         {0x000A8003, "[Pelco] IP3701", 1, 0, 0, 0, 0},
};
// Some names here were used before under other IDs. The name given to 0x00050825 belonged to
// 0x00050816 in kOnly_41 until kOnly_42 replaced it, so a name identifies a model only at a given
// build, and the ModelID is the lasting key. 0x0005082C and 0x0005082D are corrected by name in
// kThen_49.
constexpr ListedModel kOnly_44[] = {
    {0x00050822, "[Ruvoro] HP1648", 16, 2, 1, 1, 1},    {0x00050823, "[Ruvoro] HP0824", 8, 2, 1, 1, 1},
    {0x00050824, "[Ruvoro] PP0412", 4, 2, 1, 1, 1},     {0x00050825, "[Ruvoro] HD1648", 16, 2, 1, 1, 2},
    {0x00050826, "[Ruvoro] HD0824", 8, 2, 1, 1, 1},     {0x00050827, "[Ruvoro] PD0412", 4, 2, 1, 1, 1},
    {0x00050828, "[Ruvoro] OG0412", 4, 4, 4, 1, 4},     {0x00050829, "[Ruvoro] OG0824", 8, 8, 8, 1, 8},
    {0x0005082A, "[Ruvoro] OG1648", 16, 16, 16, 1, 16}, {0x0005082B, "[Ruvoro] OQ1648 D1", 16, 16, 16, 1, 16},
    {0x0005082C, "[Ruvoro] OG0824 D1", 8, 8, 8, 1, 8},  {0x0005082D, "[Ruvoro] OG0412 D1", 4, 4, 4, 1, 4},
};
// A list of one row is still an array, so that std::size gives the table below a count of 1 in the
// same way as for longer lists.
constexpr ListedModel kOnly_45[] = {
    {0x000A8804, "[Pelco] DX4004", 4, 4, 4, 1, 0},
};
// An update list whose fourteen IDs, 0x00050800 to 0x0005080D, occur in no other list here. They
// end just below 0x0005080E, where kOnly_10 begins. Unlike kOnly_41 and kOnly_42, this step does
// not revise rows added by an earlier step in the table.
constexpr ListedModel kOnly_47[] = {
    {0x00050800, "[Ruvoro] X0424", 4, 4, 4, 4, 1},     {0x00050801, "[Ruvoro] X0824", 8, 8, 8, 8, 1},
    {0x00050802, "[Ruvoro] X1648", 16, 16, 16, 8, 1},  {0x00050803, "[Ruvoro] T0424", 4, 4, 4, 4, 1},
    {0x00050804, "[Ruvoro] T0824", 8, 4, 4, 4, 1},     {0x00050805, "[Ruvoro] E0412", 4, 4, 4, 1, 1},
    {0x00050806, "[Ruvoro] E0824", 8, 4, 4, 1, 1},     {0x00050807, "[Ruvoro] E1648", 16, 4, 4, 1, 1},
    {0x00050808, "[Ruvoro] F0412", 4, 4, 4, 4, 1},     {0x00050809, "[Ruvoro] F0824", 8, 8, 8, 8, 1},
    {0x0005080A, "[Ruvoro] F1648", 16, 16, 16, 16, 1}, {0x0005080B, "[Ruvoro] O0412", 4, 4, 4, 4, 1},
    {0x0005080C, "[Ruvoro] O0824", 8, 8, 8, 8, 1},     {0x0005080D, "[Ruvoro] O1648", 16, 16, 16, 16, 1},
};
// The insert half of build 48. The last two rows differ only in the top byte of the ID, 0x000C1800
// against 0x080C1800, and are separate models: kThen_49 later renames the first and leaves the
// second alone. The rows 0x000B0000 and 0x000B8000 also show that the upper 16 bits by themselves
// do not tell brands apart.
constexpr ListedModel kFirst_48[] = {
    {0x00088000, "[D-Link] DCS-3420", 1, 1, 1, 1, 1},
    {0x00088001, "[D-Link] DCS-6620", 1, 1, 1, 1, 1},
    {0x00088002, "[D-Link] DCS-6620G", 1, 1, 1, 1, 1},
    {0x00088003, "[D-Link] DCS-3415", 1, 1, 1, 1, 1},
    {0x00088004, "[D-Link] DCS-3110", 1, 1, 1, 1, 1},
    {0x00088005, "[D-Link] DCS-6110", 1, 1, 1, 1, 1},
    {0x00088006, "[D-Link] DCS-6111", 1, 1, 1, 1, 1},
    {0x00088007, "[D-Link] DCS-5610", 1, 1, 1, 1, 1},
    {0x00088008, "[D-Link] DCS-5220", 1, 1, 1, 1, 1},
    {0x00088009, "[D-Link] DCS-5300", 1, 1, 1, 1, 1},
    {0x0008800A, "[D-Link] DCS-5300G", 1, 1, 1, 1, 1},
    {0x000B0000, "[Toshiba] IK-WD01A", 1, 1, 1, 1, 1},
    {0x000B0001, "[Toshiba] IK-WD70A", 1, 1, 1, 1, 1},
    {0x000B8000, "[Sanyo] VDC-HD3500", 1, 2, 2, 1, 1},
    {0x000B8001, "[Sanyo] VCC-HD2100", 1, 2, 2, 0, 0},
    {0x07090000, "[Digital Watchdog] iV3377", 1, 1, 1, 1, 1},
    {0x07090001, "[Digital Watchdog] iMV3377D", 1, 1, 1, 1, 1},
    {0x00090002, "[Cellinx] MR100", 1, 1, 1, 1, 1},
    {0x00090003, "[Cellinx] MRH100-CB20", 1, 1, 1, 1, 1},
    {0x00090004, "[Cellinx] MR310", 1, 1, 1, 1, 1},
    {0x00090005, "[Cellinx] MRH310-CB20", 1, 1, 1, 1, 1},
    {0x00090006, "[Cellinx] MR760", 1, 0, 0, 0, 0},
    {0x00090007, "[Cellinx] MR700", 1, 0, 0, 0, 0},
    {0x000C1800, "[UDP] NVC-1000", 1, 2, 2, 1, 1},
    {0x080C1800, "[Network Server] NVC-1000", 1, 2, 2, 1, 1},
};
// The update half of build 48. Both IDs come from kOnly_33, and only the punctuation of the name
// changes. They are kept apart from kFirst_48 because the IDs already exist by this build, so they
// cannot go through the insert half.
constexpr ListedModel kThen_48[] = {
    {0x00091800, "[Cellinx] MR900", 1, 1, 1, 1, 1},
    {0x00091801, "[Cellinx] MR904", 4, 1, 1, 1, 1},
};
// Continues two ranges from kFirst_48: 0x000B8002 follows 0x000B8001, and 0x000C1801 follows
// 0x000C1800. The first eight rows receive a different brand spelling in kOnly_59, so the spelling
// here must stay as it is for databases that stop before build 59.
constexpr ListedModel kFirst_49[] = {
    {0x000B8002, "[Sanyo] VCC-HD2500", 1, 2, 2, 1, 1},    {0x000B8003, "[Sanyo] VCC-HD2300", 1, 2, 2, 0, 0},
    {0x000B8004, "[Sanyo] VDC-HD3300", 1, 2, 2, 0, 0},    {0x000B8005, "[Sanyo] VDC-HD3100", 1, 2, 2, 0, 0},
    {0x000B8006, "[Sanyo] VCC-HD4000", 1, 2, 2, 0, 0},    {0x000B8007, "[Sanyo] VCC-HD4600", 1, 2, 2, 0, 0},
    {0x000B8008, "[Sanyo] VCC-HD5600", 1, 2, 2, 0, 0},    {0x000B8009, "[Sanyo] VCC-HD5400", 1, 2, 2, 0, 0},
    {0x000C1801, "[UDP] NVE100", 1, 0, 0, 1, 0},          {0x000C1802, "[UDP] NVC100", 1, 0, 0, 0, 0},
    {0x000C1803, "[UDP] NVE1000A", 1, 2, 2, 1, 1},        {0x000C1804, "[UDP] NVE2000A", 2, 2, 2, 2, 1},
    {0x000C1805, "[UDP] NVE4000A", 4, 4, 4, 4, 1},        {0x000C1806, "[UDP] NVE4000A-R12", 4, 4, 2, 4, 1},
    {0x000C1807, "[UDP] NVC4000-R12", 4, 4, 2, 4, 1},     {0x000C0008, "[UDP] IPC1100A", 1, 1, 1, 1, 1},
    {0x000C0009, "[UDP] IPC1100A-D", 1, 1, 1, 1, 1},      {0x000C000A, "[UDP] IPE1100-1141", 1, 1, 1, 1, 1},
    {0x000C000B, "[UDP] IPE1100-1241", 1, 1, 1, 1, 1},    {0x000C000C, "[UDP] IPE1100-2241", 1, 1, 1, 1, 1},
    {0x000C000D, "[UDP] IPE100-5100", 1, 0, 0, 1, 1},     {0x000C000E, "[UDP] IPC3100A", 1, 1, 1, 1, 1},
    {0x000C000F, "[UDP] IPC3100A-D", 1, 1, 1, 1, 1},      {0x000C0010, "[UDP] IPC3500A", 1, 1, 1, 1, 1},
    {0x000C0011, "[UDP] IPC3500A-D", 1, 1, 1, 1, 1},      {0x000C0012, "[UDP] IPE3500-1111", 1, 1, 1, 1, 1},
    {0x000C0013, "[UDP] IPE3500-1211", 1, 1, 1, 1, 1},    {0x000C0014, "[UDP] IPE3500-2211", 1, 1, 1, 1, 1},
    {0x000C0015, "[UDP] IPC4100A-25D", 1, 2, 1, 1, 1},    {0x000C0016, "[UDP] IPC4500A-25D", 1, 2, 1, 1, 1},
    {0x000C0017, "[UDP] IPE5500-1210", 1, 1, 1, 1, 1},    {0x000C0018, "[UDP] IPE1100M-7141", 1, 1, 1, 1, 1},
    {0x000C0019, "[UDP] IPE3510-1110", 1, 1, 1, 1, 1},    {0x000C001A, "[UDP] IPE3510-1210", 1, 1, 1, 1, 1},
    {0x000C001B, "[UDP] IPE3510-2210", 1, 1, 1, 1, 1},    {0x000C001C, "[UDP] IPE4100-2212-36", 1, 4, 2, 1, 1},
    {0x000C001D, "[UDP] IPE4500-2212-36", 1, 4, 2, 1, 1},
};
// Corrects names from two earlier steps: the first two IDs come from kOnly_44, the last two from
// kFirst_48. The counts match the original rows, so the names are the only visible change.
constexpr ListedModel kThen_49[] = {
    {0x0005082C, "[Ruvoro] OQ0824 D1", 8, 8, 8, 1, 8},
    {0x0005082D, "[Ruvoro] OQ0412 D1", 4, 4, 4, 1, 4},
    {0x000B0001, "[Toshiba] IK-WB70A", 1, 1, 1, 1, 1},
    {0x000C1800, "[UDP] NVC1000", 1, 2, 2, 1, 1},
};
// The last byte carries on from 0x00030035 at the end of kOnly_39, although the digits in front of
// it differ. The third row has four channels, sensor inputs and relay outputs but no audio.
constexpr ListedModel kOnly_50[] = {
    {0x00031836, "[Axis] Q7401", 1, 4, 4, 1, 1},
    {0x00031837, "[Axis] M7001", 1, 0, 0, 0, 0},
    {0x00031838, "[Axis] 243Q", 4, 4, 4, 0, 0},
};
// Starts directly after 0x0005082D, the last ID of kOnly_44. Every row has one audio input and as
// many audio outputs as channels: 0x00050830 has 16 channels, one input and 16 outputs.
constexpr ListedModel kOnly_51[] = {
    {0x0005082E, "[Ruvoro] OH0412 D1", 4, 4, 4, 1, 4},     {0x0005082F, "[Ruvoro] OH0824 D1", 8, 8, 8, 1, 8},
    {0x00050830, "[Ruvoro] OH1648 D1", 16, 16, 16, 1, 16}, {0x00050831, "[Ruvoro] O4004", 4, 4, 4, 1, 4},
    {0x00050832, "[Ruvoro] O4008", 8, 8, 8, 1, 8},         {0x00050833, "[Ruvoro] O4016", 16, 16, 16, 1, 16},
};
// Six of these nine rows are changed later. 0x0004800C to 0x0004800F get new names in kThen_53,
// and 0x0004980A and 0x0004980B in kThen_62. The general names ending in x or containing one
// belong to this build and are split into variants only by build 53.
constexpr ListedModel kOnly_52[] = {
    {0x00048007, "[CNB] IDP4030VR", 1, 1, 1, 1, 1}, {0x00048008, "[CNB] IVP4030VR", 1, 1, 1, 1, 1},
    {0x00048009, "[CNB] IGP1000F", 1, 1, 1, 1, 1},  {0x0004980A, "[CNB] IBE5810", 1, 1, 1, 1, 1},
    {0x0004980B, "[CNB] IBE3815", 1, 1, 1, 1, 1},   {0x0004800C, "[CNB] ISS2965xXW", 1, 1, 1, 1, 1},
    {0x0004800D, "[CNB] ISS2765xW", 1, 1, 1, 1, 1}, {0x0004800E, "[CNB] ISMC1063x", 1, 1, 1, 1, 1},
    {0x0004800F, "[CNB] IPM3063x", 1, 1, 1, 1, 1},
};
// The first four rows are the P counterparts of the models that kThen_53 turns into N variants in
// the same step. 0x00048010 here pairs with 0x0004800C there, so the two lists should be read and
// changed together.
constexpr ListedModel kFirst_53[] = {
    {0x00048010, "[CNB] ISS2965PXW", 1, 1, 1, 1, 1},     {0x00048011, "[CNB] ISS2765PW", 1, 1, 1, 1, 1},
    {0x00048012, "[CNB] ISMC1063P", 1, 1, 1, 1, 1},      {0x00048013, "[CNB] IPM3063P", 1, 1, 1, 1, 1},
    {0x0007800C, "[Panasonic] WV-NP502", 1, 1, 1, 1, 1}, {0x0007800D, "[Panasonic] WV-NW502", 1, 1, 1, 1, 1},
};
// The first four IDs come from kOnly_52 and get names that set them apart from the new rows in
// kFirst_53. The other twelve, 0x00078000 to 0x0007980B, occur in no other list here and end just
// before 0x0007800C, where kFirst_53 continues.
constexpr ListedModel kThen_53[] = {
    {0x0004800C, "[CNB] ISS2965NXW", 1, 1, 1, 1, 1},     {0x0004800D, "[CNB] ISS2765NW", 1, 1, 1, 1, 1},
    {0x0004800E, "[CNB] ISMC1063N", 1, 1, 1, 1, 1},      {0x0004800F, "[CNB] IPM3063N", 1, 1, 1, 1, 1},
    {0x00078000, "[Panasonic] WV-NP304", 1, 1, 1, 1, 1}, {0x00078001, "[Panasonic] WV-NW484S", 1, 1, 1, 0, 0},
    {0x00078002, "[Panasonic] WV-NS954", 1, 3, 1, 1, 1}, {0x00079803, "[Panasonic] WJ-NT304", 4, 0, 4, 1, 1},
    {0x00078004, "[Panasonic] WV-NP244", 1, 1, 1, 1, 1}, {0x00078005, "[Panasonic] WV-NS202A", 1, 3, 1, 1, 1},
    {0x00078006, "[Panasonic] WV-NS202", 1, 0, 0, 1, 1}, {0x00078007, "[Panasonic] WV-NP1004", 1, 0, 0, 1, 1},
    {0x00078008, "[Panasonic] WV-NF284", 1, 3, 1, 1, 1}, {0x00078009, "[Panasonic] WV-NW964", 1, 3, 1, 1, 1},
    {0x0007800A, "[Panasonic] WV-NF302", 1, 3, 1, 1, 1}, {0x0007980B, "[Panasonic] WJ-NT314", 4, 0, 0, 1, 1},
};
// 0x000A8806 and 0x000A8807 are revised by kThen_58, the second of them in its channel count too.
// The 0x04058025 group comes after the 0x0405082A group although its last digits are lower,
// because the list follows append order and is not sorted.
constexpr ListedModel kOnly_55[] = {
    {0x000A8806, "[Pelco] DX4500", 8, 8, 2, 2, 1},       {0x000A8807, "[Pelco] DX4600", 16, 8, 2, 4, 1},
    {0x000A8808, "[Pelco] DX8100", 8, 0, 0, 0, 0},       {0x000D0000, "[Mobotix] M12", 1, 2, 1, 1, 1},
    {0x000D0001, "[Mobotix] Q24", 1, 1, 1, 1, 1},        {0x000D0002, "[Mobotix] M24", 1, 1, 1, 1, 1},
    {0x000D0003, "[Mobotix] D24", 1, 1, 1, 1, 1},        {0x000D0004, "[Mobotix] D12", 1, 2, 1, 1, 1},
    {0x000D0005, "[Mobotix] V12", 1, 2, 1, 1, 1},        {0x00068003, "[KT&C] KNC-Xi130HD", 1, 1, 1, 1, 1},
    {0x0405082A, "[Wooju/TNH] P0824", 8, 2, 1, 1, 1},    {0x0405082B, "[Wooju/TNH] P1648", 16, 2, 1, 1, 1},
    {0x0405082C, "[Wooju/TNH] O0824", 8, 8, 8, 8, 1},    {0x0405082D, "[Wooju/TNH] O1648", 16, 16, 16, 16, 1},
    {0x04058025, "[Wooju/TNH] CN-D3300", 1, 1, 1, 1, 1}, {0x04058026, "[Wooju/TNH] CN-D6300", 1, 1, 1, 1, 1},
    {0x04058027, "[Wooju/TNH] CN-D8300", 1, 1, 1, 1, 1}, {0x04058028, "[Wooju/TNH] CN-P3300", 1, 1, 1, 1, 1},
    {0x04058029, "[Wooju/TNH] CN-P3700", 1, 1, 1, 1, 1},
};
// Forty-one consecutive IDs from 0x000D8000 to 0x000D8028, each with one channel. The I/O counts
// change in blocks: no I/O up to 0x000D800B, then one sensor input and one relay output, and from
// 0x000D8022 one audio input and output as well. A row moved across a block boundary would pick up
// the wrong neighbours' pattern without any error.
constexpr ListedModel kOnly_57[] = {
    {0x000D8000, "[IQinVision] IQ040S", 1, 0, 0, 0, 0},   {0x000D8001, "[IQinVision] IQ041S", 1, 0, 0, 0, 0},
    {0x000D8002, "[IQinVision] IQ042S", 1, 0, 0, 0, 0},   {0x000D8003, "[IQinVision] IQD40S", 1, 0, 0, 0, 0},
    {0x000D8004, "[IQinVision] IQD41S", 1, 0, 0, 0, 0},   {0x000D8005, "[IQinVision] IQD42S", 1, 0, 0, 0, 0},
    {0x000D8006, "[IQinVision] IQ540S", 1, 0, 0, 0, 0},   {0x000D8007, "[IQinVision] IQ541S", 1, 0, 0, 0, 0},
    {0x000D8008, "[IQinVision] IQ542S", 1, 0, 0, 0, 0},   {0x000D8009, "[IQinVision] IQeye501", 1, 0, 0, 0, 0},
    {0x000D800A, "[IQinVision] IQeye510", 1, 0, 0, 0, 0}, {0x000D800B, "[IQinVision] IQeye511", 1, 0, 0, 0, 0},
    {0x000D800C, "[IQinVision] IQeye701", 1, 1, 1, 0, 0}, {0x000D800D, "[IQinVision] IQeye702", 1, 1, 1, 0, 0},
    {0x000D800E, "[IQinVision] IQeye703", 1, 1, 1, 0, 0}, {0x000D800F, "[IQinVision] IQeye705", 1, 1, 1, 0, 0},
    {0x000D8010, "[IQinVision] IQeye711", 1, 1, 1, 0, 0}, {0x000D8011, "[IQinVision] IQeye751", 1, 1, 1, 0, 0},
    {0x000D8012, "[IQinVision] IQeye752", 1, 1, 1, 0, 0}, {0x000D8013, "[IQinVision] IQeye753", 1, 1, 1, 0, 0},
    {0x000D8014, "[IQinVision] IQeye755", 1, 1, 1, 0, 0}, {0x000D8015, "[IQinVision] IQeye802", 1, 1, 1, 0, 0},
    {0x000D8016, "[IQinVision] IQeye803", 1, 1, 1, 0, 0}, {0x000D8017, "[IQinVision] IQeye805", 1, 1, 1, 0, 0},
    {0x000D8018, "[IQinVision] IQeye811", 1, 1, 1, 0, 0}, {0x000D8019, "[IQinVision] IQeye851", 1, 1, 1, 0, 0},
    {0x000D801A, "[IQinVision] IQeye852", 1, 1, 1, 0, 0}, {0x000D801B, "[IQinVision] IQeye853", 1, 1, 1, 0, 0},
    {0x000D801C, "[IQinVision] IQeye855", 1, 1, 1, 0, 0}, {0x000D801D, "[IQinVision] IQA10S", 1, 1, 1, 0, 0},
    {0x000D801E, "[IQinVision] IQA11S", 1, 1, 1, 0, 0},   {0x000D801F, "[IQinVision] IQA12S", 1, 1, 1, 0, 0},
    {0x000D8020, "[IQinVision] IQA13S", 1, 1, 1, 0, 0},   {0x000D8021, "[IQinVision] IQA15S", 1, 1, 1, 0, 0},
    {0x000D8022, "[IQinVision] IQA20S", 1, 1, 1, 1, 1},   {0x000D8023, "[IQinVision] IQA21S", 1, 1, 1, 1, 1},
    {0x000D8024, "[IQinVision] IQA22S", 1, 1, 1, 1, 1},   {0x000D8025, "[IQinVision] IQA23S", 1, 1, 1, 1, 1},
    {0x000D8026, "[IQinVision] IQA25S", 1, 1, 1, 1, 1},   {0x000D8027, "[IQinVision] IQ732N", 1, 1, 1, 1, 1},
    {0x000D8028, "[IQinVision] IQ732S", 1, 1, 1, 1, 1},
};
// 0x000A8818 and 0x000A8819 are the 16-channel counterparts of the two rows that kThen_58 narrows
// to eight-channel names. The 0x000E98xx and 0x000E80xx rows share their upper 16 bits with the
// 0x000E0000 range of another brand, so the brand must come from the name or the whole ID. With 32
// channels, 0x000A8817 is the widest model in these lists.
constexpr ListedModel kFirst_58[] = {
    {0x000E9800, "[VideoIQ] VIQ-E1016", 1, 2, 1, 1, 0},
    {0x000E9801, "[VideoIQ] VIQ-E1050", 1, 2, 1, 1, 0},
    {0x000E9802, "[VideoIQ] VIQ-E1008-XT", 1, 2, 1, 1, 0},
    {0x000E8003, "[VideoIQ] VIQ-MPD225-3-8", 1, 2, 1, 1, 0},
    {0x000E8004, "[VideoIQ] VIQ-MPD250-3-8", 1, 2, 1, 1, 0},
    {0x000E8005, "[VideoIQ] VIQ-MPD208-3-8-LT", 1, 2, 1, 1, 0},
    {0x000E8006, "[VideoIQ] VIQ-CID116-3-8", 1, 2, 1, 1, 0},
    {0x000E8007, "[VideoIQ] VIQ-CRD216-3-10", 1, 2, 1, 1, 0},
    {0x000E8008, "[VideoIQ] VIQ-CRD216-18-50", 1, 2, 1, 1, 0},
    {0x000E8009, "[VideoIQ] VIQ-CRD250-3-10", 1, 2, 1, 1, 0},
    {0x000E800A, "[VideoIQ] VIQ-CRD250-18-50", 1, 2, 1, 1, 0},
    {0x000E800B, "[VideoIQ] VIQ-CRD208-3-10", 1, 2, 1, 1, 0},
    {0x000E800C, "[VideoIQ] VIQ-CT216", 1, 2, 1, 1, 0},
    {0x000E800D, "[VideoIQ] VIQ-CT250", 1, 2, 1, 1, 0},
    {0x000E800E, "[VideoIQ] VIQ-CT208-XT", 1, 2, 1, 1, 0},
    {0x000A8818, "[Pelco] DX4516", 16, 16, 2, 2, 1},
    {0x000A8819, "[Pelco] DX4616", 16, 16, 4, 4, 1},
    {0x000A8814, "[Pelco] DX8108", 8, 8, 8, 1, 1},
    {0x000A8815, "[Pelco] DX8116", 16, 16, 16, 1, 1},
    {0x000A8816, "[Pelco] DX8124", 24, 24, 24, 1, 1},
    {0x000A8817, "[Pelco] DX8132", 32, 32, 32, 1, 1},
    {0x000A8005, "[Pelco] IXS0", 1, 0, 0, 0, 0},
    {0x000A8009, "[Pelco] IX10", 1, 0, 0, 0, 0},
    {0x000A800A, "[Pelco] ID30", 1, 0, 0, 0, 0},
    {0x000A800B, "[Pelco] IDE20", 1, 0, 0, 0, 0},
    {0x000A800C, "[Pelco] IDE10", 1, 0, 0, 0, 0},
    {0x000A800D, "[Pelco] ID10", 1, 0, 0, 0, 0},
    {0x000A800E, "[Pelco] IDS0", 1, 0, 0, 0, 0},
    {0x000A800F, "[Pelco] IM10", 1, 0, 0, 0, 0},
    {0x000A8010, "[Pelco] IMS0", 1, 0, 0, 0, 0},
    {0x000A8011, "[Pelco] IX30", 1, 0, 0, 0, 0},
    {0x000A8012, "[Pelco] IXE20", 1, 0, 0, 0, 0},
    {0x000A8013, "[Pelco] IXE10", 1, 0, 0, 0, 0},
    {0x000E0000, "[Zavio] D6111", 1, 1, 1, 0, 0},
    {0x000E0001, "[Zavio] F520E", 1, 1, 1, 0, 0},
    {0x000E0002, "[Zavio] M511E/W", 1, 1, 1, 0, 0},
    {0x000E0003, "[Zavio] F731E", 1, 1, 1, 0, 0},
    {0x000E0004, "[Zavio] F3100", 1, 1, 1, 0, 0},
    {0x000E0005, "[Zavio] F3105", 1, 1, 1, 0, 0},
    {0x000E0006, "[Zavio] F5100", 1, 1, 1, 0, 0},
    {0x000E0007, "[Zavio] F5105", 1, 1, 1, 0, 0},
    {0x000E0008, "[Zavio] F5110", 1, 1, 1, 0, 0},
    {0x000E0009, "[Zavio] F5115", 1, 1, 1, 0, 0},
    {0x000E000A, "[Zavio] P5110", 1, 1, 1, 0, 0},
    {0x000E000B, "[Zavio] P5115", 1, 1, 1, 0, 0},
    {0x000E000C, "[Zavio] F210A", 1, 0, 0, 0, 0},
    {0x000E000D, "[Zavio] F312A", 1, 0, 0, 0, 0},
    {0x000E000E, "[Zavio] F510E/W", 1, 0, 0, 0, 0},
    {0x000E000F, "[Zavio] F511E/W", 1, 0, 0, 0, 0},
    {0x000E0010, "[Zavio] D510E", 1, 0, 0, 0, 0},
    {0x000E0011, "[Zavio] M510E/W", 1, 0, 0, 0, 0},
    {0x000E0012, "[Zavio] D520E", 1, 0, 0, 0, 0},
    {0x000E0013, "[Zavio] F531E", 1, 0, 0, 0, 0},
    {0x0007800E, "[Panasonic] BB-HCM701A", 1, 1, 0, 1, 0},
    {0x0007800F, "[Panasonic] BB-HCM705A", 1, 1, 0, 1, 0},
    {0x00078010, "[Panasonic] BB-HCM715A", 1, 2, 1, 1, 1},
    {0x00078011, "[Panasonic] BB-HCM735A", 1, 2, 1, 1, 1},
};
// Replaces two rows of kOnly_55. 0x000A8806 changes in name only, while 0x000A8807 also drops from
// 16 channels to 8, its other counts staying as they were. The 16-channel versions have IDs of
// their own in kFirst_58.
constexpr ListedModel kThen_58[] = {
    {0x000A8806, "[Pelco] DX4508", 8, 8, 2, 2, 1},
    {0x000A8807, "[Pelco] DX4608", 8, 8, 2, 4, 1},
};
// Changes only the letter case of the brand for ten models, two from kFirst_48 and eight from
// kFirst_49. Code that matches brands by exact text therefore sees a different string from build
// 59 on.
constexpr ListedModel kOnly_59[] = {
    {0x000B8000, "[SANYO] VDC-HD3500", 1, 2, 2, 1, 1}, {0x000B8001, "[SANYO] VCC-HD2100", 1, 2, 2, 0, 0},
    {0x000B8002, "[SANYO] VCC-HD2500", 1, 2, 2, 1, 1}, {0x000B8003, "[SANYO] VCC-HD2300", 1, 2, 2, 0, 0},
    {0x000B8004, "[SANYO] VDC-HD3300", 1, 2, 2, 0, 0}, {0x000B8005, "[SANYO] VDC-HD3100", 1, 2, 2, 0, 0},
    {0x000B8006, "[SANYO] VCC-HD4000", 1, 2, 2, 0, 0}, {0x000B8007, "[SANYO] VCC-HD4600", 1, 2, 2, 0, 0},
    {0x000B8008, "[SANYO] VCC-HD5600", 1, 2, 2, 0, 0}, {0x000B8009, "[SANYO] VCC-HD5400", 1, 2, 2, 0, 0},
};
// The audio counts are independent of the channel count: 0x000F1804 has one channel but two audio
// inputs and two audio outputs. kOnly_63 uses the same upper 16 bits, 0x000F, for another brand
// starting at 0x000F8000.
constexpr ListedModel kOnly_60[] = {
    {0x000F0000, "[Ikegami] IPD-BX100", 1, 0, 0, 0, 0}, {0x000F0001, "[Ikegami] IPD-BX110", 1, 0, 0, 0, 0},
    {0x000F0002, "[Ikegami] IPD-DM100", 1, 0, 0, 0, 0}, {0x000F0003, "[Ikegami] IPD-SP10", 1, 1, 1, 1, 1},
    {0x000F1804, "[Ikegami] IEN-200HD", 1, 1, 1, 2, 2}, {0x000F1805, "[Ikegami] IDE-200HD", 1, 1, 1, 2, 2},
    {0x000F1806, "[Ikegami] IEN-10", 1, 1, 1, 1, 1},    {0x000F1807, "[Ikegami] IDE-10", 1, 1, 1, 1, 1},
};
// The last two rows, 0x0004800A and 0x0004800B, take over models that kOnly_52 listed as
// 0x0004980A and 0x0004980B. kThen_62 gives those older IDs reserve names in the same step, so the
// two halves belong together.
constexpr ListedModel kFirst_62[] = {
    {0x00048014, "[CNB] IBE5810P", 1, 1, 1, 1, 1},  {0x00048015, "[CNB] IBE3815P", 1, 1, 1, 1, 1},
    {0x00048016, "[CNB] IGB1110N", 1, 1, 1, 1, 1},  {0x00048017, "[CNB] IGB1110P", 1, 1, 1, 1, 1},
    {0x00048018, "[CNB] IDB1110N", 1, 1, 1, 1, 1},  {0x00048019, "[CNB] IDB1110P", 1, 1, 1, 1, 1},
    {0x0004801A, "[CNB] IVB1110N", 1, 1, 1, 1, 1},  {0x0004801B, "[CNB] IVB1110P", 1, 1, 1, 1, 1},
    {0x0004801C, "[CNB] IBP5030CR", 1, 1, 1, 1, 1}, {0x0004801D, "[CNB] IS1765N", 1, 1, 1, 1, 1},
    {0x0004801E, "[CNB] IS1765P", 1, 1, 1, 1, 1},   {0x0004801F, "[CNB] IS1965N", 1, 1, 1, 1, 1},
    {0x00048020, "[CNB] IS1965P", 1, 1, 1, 1, 1},   {0x00048021, "[CNB] ISSM2063N", 1, 1, 1, 1, 1},
    {0x00048022, "[CNB] ISSM2063P", 1, 1, 1, 1, 1}, {0x00048081, "[CNB] IVC4000T", 1, 1, 1, 1, 1},
    {0x0004800A, "[CNB] IBE5810N", 1, 1, 1, 1, 1},  {0x0004800B, "[CNB] IBE3815N", 1, 1, 1, 1, 1},
};
// Renames rows from kOnly_52 and kFirst_53, leaving the counts alone. 0x0004800C and 0x0004800D
// have now been named by builds 52, 53 and 62 in turn, so their final names rely on the steps
// running in ascending order. The first two rows keep the retired IDs occupied under reserve
// names.
constexpr ListedModel kThen_62[] = {
    {0x0004980A, "[CNB] Reserve1", 1, 1, 1, 1, 1}, {0x0004980B, "[CNB] Reserve2", 1, 1, 1, 1, 1},
    {0x0004800C, "[CNB] ISS2965N", 1, 1, 1, 1, 1}, {0x0004800D, "[CNB] ISS2765N", 1, 1, 1, 1, 1},
    {0x00048010, "[CNB] ISS2965P", 1, 1, 1, 1, 1}, {0x00048011, "[CNB] ISS2765P", 1, 1, 1, 1, 1},
};
// Two ranges, twelve rows from 0x000F8000 and 27 from 0x00100000. The second runs from 0x00100016
// to 0x00101817, so its last byte continues while the digits before it change, and a simple range
// check on the full ID would span a large unused stretch.
constexpr ListedModel kOnly_63[] = {
    {0x000F8000, "[Dynacolor] NH060", 1, 4, 1, 1, 1},     {0x000F8001, "[Dynacolor] NH061", 1, 4, 1, 1, 1},
    {0x000F8002, "[Dynacolor] NH070", 1, 4, 1, 1, 1},     {0x000F8003, "[Dynacolor] NH071", 1, 4, 1, 1, 1},
    {0x000F8004, "[Dynacolor] NH101", 1, 1, 1, 1, 1},     {0x000F8005, "[Dynacolor] NH102", 1, 1, 1, 1, 1},
    {0x000F8006, "[Dynacolor] NH210", 1, 2, 1, 1, 1},     {0x000F8007, "[Dynacolor] NH221", 1, 2, 1, 1, 1},
    {0x000F8008, "[Dynacolor] V1A", 1, 1, 1, 1, 1},       {0x000F8009, "[Dynacolor] V1B", 1, 1, 1, 1, 1},
    {0x000F800A, "[Dynacolor] V6A", 1, 7, 1, 1, 1},       {0x000F800B, "[Dynacolor] V6B", 1, 7, 1, 1, 1},
    {0x00100000, "[ALinking] ALC-9171", 1, 1, 1, 1, 1},   {0x00100001, "[ALinking] ALC-9271", 1, 1, 1, 1, 1},
    {0x00100002, "[ALinking] ALC-9671", 1, 1, 1, 1, 1},   {0x00100003, "[ALinking] ALC-9971", 1, 1, 1, 1, 1},
    {0x00100004, "[ALinking] ALC-9121-M", 1, 1, 1, 1, 1}, {0x00100005, "[ALinking] ALC-9122P", 1, 1, 1, 1, 1},
    {0x00100006, "[ALinking] ALC-9153", 1, 1, 1, 1, 1},   {0x00100007, "[ALinking] ALC-9751", 1, 1, 1, 1, 1},
    {0x00100008, "[ALinking] ALC-9751W", 1, 1, 1, 1, 1},  {0x00100009, "[ALinking] ALC-9852", 1, 1, 1, 1, 1},
    {0x0010000A, "[ALinking] ALC-9852W", 1, 1, 1, 1, 1},  {0x0010000B, "[ALinking] ALC-9151", 1, 1, 1, 1, 1},
    {0x0010000C, "[ALinking] ALC-9152", 1, 1, 1, 1, 1},   {0x0010000D, "[ALinking] ALC-9154", 1, 1, 1, 1, 1},
    {0x0010000E, "[ALinking] ALC-9652", 1, 1, 1, 1, 1},   {0x0010000F, "[ALinking] ALC-9351", 1, 1, 1, 1, 1},
    {0x00100010, "[ALinking] ALC-9352", 1, 1, 1, 1, 1},   {0x00100011, "[ALinking] ALC-9451", 1, 1, 1, 1, 1},
    {0x00100012, "[ALinking] ALC-9551", 1, 1, 1, 1, 1},   {0x00100013, "[ALinking] ALC-9452", 1, 1, 1, 1, 1},
    {0x00100014, "[ALinking] ALC-9552", 1, 1, 1, 1, 1},   {0x00100015, "[ALinking] ALC-9453", 1, 1, 1, 1, 1},
    {0x00100016, "[ALinking] ALC-9553", 1, 1, 1, 1, 1},   {0x00101817, "[ALinking] ALS-7743", 1, 1, 1, 1, 1},
    {0x00101818, "[ALinking] ALS-7111", 1, 1, 1, 1, 1},   {0x00101819, "[ALinking] ALS-7111W", 1, 1, 1, 1, 1},
    {0x0010181A, "[ALinking] ALS-7742", 1, 1, 1, 1, 1},
};
// Extends two older ranges: 0x00070032 follows 0x00070031 in kOnly_14, and 0x00080015 follows
// 0x00080014 in kOnly_30. This is the newest step, so an ID for a later build must be checked
// against the ends reached here.
constexpr ListedModel kOnly_64[] = {
    {0x00070032, "[ACTi] TCM-1231", 1, 1, 1, 1, 1},       {0x00070033, "[ACTi] TCM-1232", 1, 1, 1, 1, 1},
    {0x00070034, "[ACTi] TCM-1511", 1, 1, 1, 1, 1},       {0x00070035, "[ACTi] TCM-5312", 1, 1, 1, 1, 1},
    {0x00070036, "[ACTi] TCM-5601", 1, 1, 1, 1, 1},       {0x00070037, "[ACTi] TCM-5611", 1, 1, 1, 1, 1},
    {0x00070038, "[ACTi] TCM-3401", 1, 1, 1, 1, 1},       {0x00070039, "[ACTi] TCM-3411", 1, 1, 1, 1, 1},
    {0x0007003A, "[ACTi] TCM-3511", 1, 1, 1, 1, 1},       {0x0007003B, "[ACTi] TCM-7411", 1, 1, 1, 1, 1},
    {0x0007003C, "[ACTi] TCM-1011", 1, 1, 1, 1, 1},       {0x0007003D, "[ACTi] TCM-3001", 1, 1, 1, 1, 1},
    {0x0007003E, "[ACTi] TCM-3011", 1, 1, 1, 1, 1},       {0x0007003F, "[ACTi] TCM-4101", 1, 1, 1, 1, 1},
    {0x00070040, "[ACTi] TCM-5001", 1, 1, 1, 1, 1},       {0x00070041, "[ACTi] TCM-7011", 1, 1, 1, 1, 1},
    {0x00080015, "[Truen] TCAM-570-x10S", 1, 2, 2, 1, 1}, {0x00080016, "[Truen] TCAM-551IR POE", 1, 1, 1, 1, 1},
    {0x00080017, "[Truen] TCAM-630", 1, 1, 1, 1, 1},
};

// One entry per build that has a data step, in ascending order: build, form, first list, second
// list, operation. Gaps such as 15, 17 and 32 mean no entry. A step with empty lists still belongs
// here because its form or operation counts. GuardValues depends on the order: the guarded forms,
// builds 8 to 24, must stay together at the front, as its walk stops at the first other form. Each
// count comes from std::size of the same array, so it follows when rows are added.
constexpr DataStep kSteps[] = {
    {8, StepForm::GuardedInsert, {kOnly_8, std::size(kOnly_8)}, {}, StepOperation::None},
    {9, StepForm::TwoGuardedInserts, {}, {kThen_9, std::size(kThen_9)}, StepOperation::None},
    {10, StepForm::GuardedInsert, {kOnly_10, std::size(kOnly_10)}, {}, StepOperation::AddVideoOpt2ModelIDAfter},
    {11, StepForm::GuardedInsert, {kOnly_11, std::size(kOnly_11)}, {}, StepOperation::None},
    {12, StepForm::GuardedInsert, {kOnly_12, std::size(kOnly_12)}, {}, StepOperation::None},
    {13, StepForm::GuardedInsert, {kOnly_13, std::size(kOnly_13)}, {}, StepOperation::None},
    {14, StepForm::GuardedInsert, {kOnly_14, std::size(kOnly_14)}, {}, StepOperation::None},
    {16, StepForm::GuardedInsert, {}, {}, StepOperation::RenameBrandModelsBefore},
    {18, StepForm::GuardedInsert, {kOnly_18, std::size(kOnly_18)}, {}, StepOperation::None},
    {19, StepForm::GuardedInsert, {}, {}, StepOperation::SetSingleChannelModelsAfter},
    {21, StepForm::GuardedInsert, {}, {}, StepOperation::None},
    {22, StepForm::GuardedInsert, {}, {}, StepOperation::None},
    {24, StepForm::GuardedInsert, {kOnly_24, std::size(kOnly_24)}, {}, StepOperation::RenameWoojuModelBefore},
    {26, StepForm::Insert, {}, {}, StepOperation::None},
    {27, StepForm::Insert, {}, {}, StepOperation::None},
    {28, StepForm::Update, {}, {}, StepOperation::None},
    {29, StepForm::Insert, {}, {}, StepOperation::None},
    {30, StepForm::Insert, {kOnly_30, std::size(kOnly_30)}, {}, StepOperation::None},
    {31, StepForm::Insert, {kOnly_31, std::size(kOnly_31)}, {}, StepOperation::None},
    {33, StepForm::Insert, {kOnly_33, std::size(kOnly_33)}, {}, StepOperation::None},
    {34, StepForm::Insert, {kOnly_34, std::size(kOnly_34)}, {}, StepOperation::None},
    {35, StepForm::Insert, {}, {}, StepOperation::None},
    {36, StepForm::Insert, {}, {}, StepOperation::None},
    {37, StepForm::Update, {kOnly_37, std::size(kOnly_37)}, {}, StepOperation::None},
    {38, StepForm::Insert, {kOnly_38, std::size(kOnly_38)}, {}, StepOperation::None},
    {39, StepForm::Insert, {kOnly_39, std::size(kOnly_39)}, {}, StepOperation::None},
    {40, StepForm::Insert, {kOnly_40, std::size(kOnly_40)}, {}, StepOperation::None},
    {41, StepForm::Update, {kOnly_41, std::size(kOnly_41)}, {}, StepOperation::None},
    {42, StepForm::Update, {kOnly_42, std::size(kOnly_42)}, {}, StepOperation::None},
    {43, StepForm::Insert, {kOnly_43, std::size(kOnly_43)}, {}, StepOperation::None},
    {44, StepForm::Insert, {kOnly_44, std::size(kOnly_44)}, {}, StepOperation::None},
    {45, StepForm::Insert, {kOnly_45, std::size(kOnly_45)}, {}, StepOperation::None},
    {46, StepForm::Insert, {}, {}, StepOperation::None},
    {47, StepForm::Update, {kOnly_47, std::size(kOnly_47)}, {}, StepOperation::None},
    {48,
     StepForm::InsertThenUpdate,
     {kFirst_48, std::size(kFirst_48)},
     {kThen_48, std::size(kThen_48)},
     StepOperation::None},
    {49,
     StepForm::InsertThenUpdate,
     {kFirst_49, std::size(kFirst_49)},
     {kThen_49, std::size(kThen_49)},
     StepOperation::None},
    {50, StepForm::Insert, {kOnly_50, std::size(kOnly_50)}, {}, StepOperation::None},
    {51, StepForm::Insert, {kOnly_51, std::size(kOnly_51)}, {}, StepOperation::None},
    {52, StepForm::Insert, {kOnly_52, std::size(kOnly_52)}, {}, StepOperation::None},
    {53,
     StepForm::InsertThenUpdate,
     {kFirst_53, std::size(kFirst_53)},
     {kThen_53, std::size(kThen_53)},
     StepOperation::None},
    {54, StepForm::Insert, {}, {}, StepOperation::None},
    {55, StepForm::Insert, {kOnly_55, std::size(kOnly_55)}, {}, StepOperation::None},
    {56, StepForm::Insert, {}, {}, StepOperation::None},
    {57, StepForm::Insert, {kOnly_57, std::size(kOnly_57)}, {}, StepOperation::None},
    {58,
     StepForm::InsertThenUpdate,
     {kFirst_58, std::size(kFirst_58)},
     {kThen_58, std::size(kThen_58)},
     StepOperation::None},
    {59, StepForm::Update, {kOnly_59, std::size(kOnly_59)}, {}, StepOperation::None},
    {60, StepForm::Insert, {kOnly_60, std::size(kOnly_60)}, {}, StepOperation::None},
    {61, StepForm::Insert, {}, {}, StepOperation::None},
    {62,
     StepForm::InsertThenUpdate,
     {kFirst_62, std::size(kFirst_62)},
     {kThen_62, std::size(kThen_62)},
     StepOperation::None},
    {63, StepForm::Insert, {kOnly_63, std::size(kOnly_63)}, {}, StepOperation::None},
    {64, StepForm::Insert, {kOnly_64, std::size(kOnly_64)}, {}, StepOperation::None},
};

}  // namespace

// Looks a build up by exact match and returns null when it has no entry, as for 15 or 65, so
// callers must test the result. The pointer refers to the static table: it stays valid for the
// whole run and must not be freed.
const DataStep* FindDataStep(int build) {
    // The loop variable has to be a reference. With a copy, the address returned would point to a
    // local object that is gone after the return.
    for (const DataStep& s : kSteps)
        if (s.build == build) return &s;
    return nullptr;
}

// Gives callers the whole table for walking through it in order. The pointer alone carries no
// length, so it is only usable together with count, and valid indexes run from 0 to count - 1.
const DataStep* DataSteps(size_t& count) {
    count = std::size(kSteps);
    return kSteps;
}

// Works out the ID values reached just before a given list of a guarded build, by replaying the
// row counts of all earlier guarded lists on top of the stock values. List 0 means before the
// first list; any other number means after the first and before the second. For build 10, list 0,
// the video value is stock plus 24: 19 rows from build 8 and five from build 9.
CheckValues GuardValues(int build, int list) {
    // The initializer is positional, so its order must match the member order of CheckValues:
    // video, audio, firmware, action, event. Build 8 with list 0 returns exactly these stock
    // values, as nothing has been added yet.
    CheckValues v{clientdb::kStockHighestIds.modelVideo, clientdb::kStockHighestIds.modelAudio,
                  clientdb::kStockHighestIds.firmware, clientdb::kStockHighestIds.action,
                  clientdb::kStockHighestIds.event};
    // Captures v by reference, so each call advances the same totals that the function returns. An
    // empty list has a count of zero and leaves them unchanged.
    auto add = [&](const ModelList& l) {
        for (size_t i = 0; i < l.count; ++i) {
            const ListedModel& m = l.rows[i];
            // Each model accounts for one video, one audio and one firmware ID, even when its
            // audio counts are zero. These three values therefore always rise together by the
            // number of rows.
            ++v.modelVideo;
            ++v.modelAudio;
            ++v.firmware;
            // A model can yield several action items or none, so the number is taken from the
            // derived list itself. Only whether there is a relay output matters here, not how
            // many: one relay and 32 relays pass the same argument. The size is unsigned and is
            // cast to LONG to match the total.
            v.action += static_cast<LONG>(clientdb::DerivedActionItems(m.modelId, m.relayOutputs > 0).size());
            // Event items depend on the ModelID alone. Calling the shared derivation keeps this
            // total in step with its rules, where a fixed number per model would have to be
            // maintained by hand.
            v.event += static_cast<LONG>(clientdb::DerivedEventItems(m.modelId).size());
        }
    };
    // Walks the steps in table order and returns from the middle once the requested position is
    // reached. The totals are rebuilt from the stock values on each call, so no state is carried
    // between calls and builds may be queried in any order.
    for (const DataStep& s : kSteps) {
        // Only guarded forms take part, so the walk ends at build 26. A build that is not matched
        // before then, such as 15 or 30, gets the totals after all guarded steps: stock plus 133
        // for video, audio and firmware.
        if (s.form != StepForm::GuardedInsert && s.form != StepForm::TwoGuardedInserts) break;
        // This test must come before the first list is added, because list 0 asks for the state
        // before the step has contributed anything.
        if (s.build == build && list == 0) return v;
        add(s.first);
        // Reached for the requested build when list is not 0, with the first list now included.
        // For build 9 that list is empty, so lists 0 and 1 give the same result, stock plus 19 for
        // video.
        if (s.build == build) return v;
        // The second list is added only once the walk moves past its own build, so it counts for
        // later steps and never for the step that contains it. Operations are not considered here
        // at all.
        if (s.form == StepForm::TwoGuardedInserts) add(s.second);
    }
    // Handles builds without a guarded entry. There is no error signal, so a caller that needs to
    // tell this case apart should look at the step's form through FindDataStep first.
    return v;
}

// Reports an empty list as a null pointer with a count of zero. A loop bounded by count runs zero
// times and never touches the pointer, so callers must go by count and not read a first element
// unchecked.
const RenamePair* BrandRenames(size_t& count) {
    count = 0;
    return nullptr;
}

// Follows the same contract as BrandRenames: count is overwritten whatever it held before, and the
// null result must not be dereferenced.
const RenamePair* MoreBrandRenames(size_t& count) {
    count = 0;
    return nullptr;
}

}  // namespace holmtrev
