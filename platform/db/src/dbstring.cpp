/*
 * Doubles single quotes for use inside an SQL literal: it's becomes it''s.
 */
#include <db/dbstring.h>

#include <string>

CString EscapeSqlQuotes(const CString& text) {
    std::string out;
    for (char c : text.View()) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return CString(out.c_str());
}
