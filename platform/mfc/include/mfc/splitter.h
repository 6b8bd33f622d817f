// Static splitter windows: a grid of panes (usually views) in the frame's
// client area, divided by bars the operator drags.
//
// The splitter is the frame's pane (id AFX_IDW_PANE_FIRST by default); its
// panes are its children with ids AFX_IDW_PANE_FIRST + 16 * row + column.
// Every column but the last gets its ideal width, every row but the last its
// ideal height; the last one takes what is left. A column or row whose ideal
// size is below its minimum is collapsed (its pane hidden, width 0), with its
// bar still there to drag it out again. A bar dragged to less than the
// minimum collapses the column.
#pragma once

#include <mfc/frame.h>

#include <vector>

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    // At most 16 rows and 16 columns.
    virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                              UINT nID = AFX_IDW_PANE_FIRST);
    // Makes the pane from its run-time class (a CWnd); sizeInit gives the
    // column's ideal width and the row's ideal height. The context's document
    // gets the view. The frame's InitialUpdateFrame makes pane (0, 0) its
    // active view and gives every pane its initial update.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);

    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    // Places the panes and bars in the client area (after Set...Info).
    virtual void RecalcLayout();

    // The pane of the frame's active view, if it is one of this splitter's.
    CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

    // Width of a bar between two panes, in pixels.
    int m_cxSplitterGap = 7;
    int m_cySplitterGap = 7;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    struct Info {
        int ideal = 0;
        int min = 10;
        int cur = 0;
        int pos = 0;  // left or top edge in the client area
    };
    // The bar under a client point: {column bar index or -1, row bar index or -1}.
    void BarAt(CPoint pt, int* colBar, int* rowBar) const;

    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<Info> m_rows, m_cols;
    int m_trackCol = -1, m_trackRow = -1;  // the bar being dragged
    CPoint m_trackStart;
};
