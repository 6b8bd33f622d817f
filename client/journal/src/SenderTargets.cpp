/*
 * Loads a user's default FTP or e-mail target from the database into a plain struct and passes on
 * the result of ReadFirstRow.
 */
#include <journal/SenderTargets.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <clientdb/recordsets.h>
#include <win/utf8text.h>

#include "FirstRow.h"

#include <cstring>

bool LoadDefaultFtpTarget(int nUserID, tagFtpInfo& info) {
    // Cleared first, so no earlier target survives when no row is read.
    std::memset(&info, 0, sizeof info);
    CString f;
    f.Format("[UserID] = %d AND [Default] = TRUE", nUserID);
    return alarmconsole::ReadFirstRow<CRSFtp>(f, [&](CRSFtp& rs) {
        CopyFtpRow(rs, info);
        zyv::Utf8CopyToField(info.Password, rs.m_Password);  // as stored: the sender opens it
    });
}

bool LoadDefaultEMailTarget(int nUserID, tagEMailInfo& info) {
    std::memset(&info, 0, sizeof info);
    CString f;
    f.Format("[UserID] = %d AND [Default] = TRUE", nUserID);
    return alarmconsole::ReadFirstRow<CRSEMail>(f, [&](CRSEMail& rs) { CopyEMailRow(rs, info); });
}
