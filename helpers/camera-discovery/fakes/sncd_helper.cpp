// A library the scripted discovery library needs, found only in its folder.
extern "C" const char* sncdHelperAdapter() { return "start "; }
