// The text type of the database layer: the MFC CString (UTF-8) when the MFC
// layer provides it, otherwise a small stand-in with the same calls.
#pragma once

#if __has_include(<mfc/afx.h>)
#include <mfc/afx.h>
#else
#include <cstring>
#include <string>

#include <win/types.h>

class CString {
 public:
  CString() = default;
  CString(const char* s) : s_(s ? s : "") {}
  CString(const char* s, int n) : s_(s, static_cast<size_t>(n)) {}
  CString(const std::string& s) : s_(s) {}
  CString& operator=(const char* s) { s_ = s ? s : ""; return *this; }
  CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
  operator LPCTSTR() const { return s_.c_str(); }
  LPCTSTR GetString() const { return s_.c_str(); }
  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }

 private:
  std::string s_;
};
#endif
