// Token strings: split a text at any of a set of separator characters.
#pragma once

#include "mfc/afx.h"

#include <string>

// T is the narrow (CStringA) or the wide (std::u16string) text. The
// destructor is not virtual, as the interface was given.
template <class T>
class ITokenString {
public:
    ITokenString() = default;
    explicit ITokenString(const T& text) : m_text(text) {}
    ITokenString(const T& text, const T& separator) : m_text(text), m_separator(separator) {}
    ITokenString(const ITokenString&) = default;
    ITokenString& operator=(const ITokenString&) = default;
    ~ITokenString() = default;

    virtual T GetNext() = 0;
    void SetSeperator(const T& separator) { m_separator = separator; }
    T GetSeperator() const { return m_separator; }

protected:
    T m_text;
    T m_token;
    T m_separator;
};

class CTokenStringA : public ITokenString<CStringA> {
public:
    explicit CTokenStringA(const CString& text);
    CTokenStringA(const CString& text, const CString& separator);
    // A copy starts again from the beginning and has its own buffer.
    CTokenStringA(const CTokenStringA& other);
    CTokenStringA& operator=(const CTokenStringA& other);
    ~CTokenStringA();
    CString GetNext() override;

private:
    char* m_buffer = nullptr;
    size_t m_pos = 0;
};

class CTokenStringW : public ITokenString<std::u16string> {
public:
    explicit CTokenStringW(const std::u16string& text);
    CTokenStringW(const std::u16string& text, const std::u16string& separator);
    CTokenStringW(const CTokenStringW& other);
    CTokenStringW& operator=(const CTokenStringW& other);
    ~CTokenStringW();
    std::u16string GetNext() override;

private:
    char16_t* m_buffer = nullptr;
    size_t m_pos = 0;
};
