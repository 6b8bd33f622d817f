// The text type of the database layer: the MFC CString (UTF-8).
#pragma once

#include <mfc/cobject.h>
#include <mfc/cstring.h>

// A copy of the text with every single quote doubled, so that it can stand
// between single quotes in an SQL text literal.
CString EscapeSqlQuotes(const CString& text);
