// The hidden frame's document and its two views: the right view holds the
// status dialog that owns the setup sheet, the left view (0 pixels wide) the
// day and slot picker.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/frame.h>

class CStatusLeftDlg;
class CStatusRightDlg;

class CHolbrinDoc : public CDocument {
    DECLARE_DYNCREATE(CHolbrinDoc)
public:
    DWORD GetModified() const { return m_dwModified; }
    void SetModified(DWORD modified) { m_dwModified = modified; }

private:
    DWORD m_dwModified = 0;
};

class CHolbrinView : public CView {
    DECLARE_DYNCREATE(CHolbrinView)
public:
    CHolbrinView();
    ~CHolbrinView() override;
    // Rebuilds the drive list and makes the status dialog over the view.
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    CStatusRightDlg* GetStatusDialog() const { return m_pStatusRightDlg; }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CStatusRightDlg* m_pStatusRightDlg = nullptr;
};

class CLeftView : public CView {
    DECLARE_DYNCREATE(CLeftView)
public:
    CLeftView();
    ~CLeftView() override;
    // Makes the picker dialog, hidden.
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    CStatusLeftDlg* GetStatusDialog() const { return m_pStatusLeftDlg; }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CStatusLeftDlg* m_pStatusLeftDlg = nullptr;
};
