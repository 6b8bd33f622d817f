// CDequeue<T>: a double-ended queue of pointers to heap objects.
//
// Positions count from 0 at the head. While the auto-delete flag is set (the
// default) removing an element, or destroying the queue, deletes the element.
// List nodes come from blocks of ten that are recycled through a free list;
// every block is released when the count falls back to 0.
#pragma once

#include <win/types.h>

template <class T>
class CDequeue {
public:
    CDequeue() = default;
    CDequeue(CDequeue& other) { *this = other; }
    virtual ~CDequeue() { RemoveAll(m_bAutoDelete); }

    void AddHead(T* p) { LinkHead(NewNode(p)); }
    void AddTail(T* p) { LinkTail(NewNode(p)); }
    T* AddHead() {
        T* p = new T();
        AddHead(p);
        return p;
    }
    T* AddTail() {
        T* p = new T();
        AddTail(p);
        return p;
    }
    void AddAt(int position, T* p) {
        if (position <= 0) {
            AddHead(p);
        } else if (position >= m_nCount) {
            AddTail(p);
        } else {
            Node* at = NodeAt(position);
            Node* n = NewNode(p);
            n->prev = at->prev;
            n->next = at;
            at->prev->next = n;
            at->prev = n;
            ++m_nCount;
        }
    }
    T* AddAt(int position) {
        T* p = new T();
        AddAt(position, p);
        return p;
    }

    T* GetAt(int position) const {
        Node* n = NodeAt(position);
        return n ? n->data : nullptr;
    }
    T* GetHead() const { return m_pHead ? m_pHead->data : nullptr; }
    T* GetTail() const { return m_pTail ? m_pTail->data : nullptr; }
    int GetCount() const { return m_nCount; }

    int Find(T* p) const {
        int i = 0;
        for (Node* n = m_pHead; n; n = n->next, ++i)
            if (n->data == p) return i;
        return -1;
    }
    BOOL IsValid(T* p) const { return Find(p) != -1; }

    // The neighbours of a queued element; null when the element is not queued
    // or has no neighbour on that side.
    T* GetNext(T* p) const {
        Node* n = NodeOf(p);
        return n && n->next ? n->next->data : nullptr;
    }
    T* GetPrev(T* p) const {
        Node* n = NodeOf(p);
        return n && n->prev ? n->prev->data : nullptr;
    }

    void RemoveHead(BOOL bDelete) { Unlink(m_pHead, bDelete); }
    void RemoveTail(BOOL bDelete) { Unlink(m_pTail, bDelete); }
    void RemoveAt(int position, BOOL bDelete) { Unlink(NodeAt(position), bDelete); }
    void Remove(T* p, BOOL bDelete) { Unlink(NodeOf(p), bDelete); }
    void RemoveAll(BOOL bDelete) {
        if (bDelete)
            for (Node* n = m_pHead; n; n = n->next) delete n->data;
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
        FreeBlocks();
    }
    void RemoveHead() { RemoveHead(m_bAutoDelete); }
    void RemoveTail() { RemoveTail(m_bAutoDelete); }
    void RemoveAt(int position) { RemoveAt(position, m_bAutoDelete); }
    void Remove(T* p) { Remove(p, m_bAutoDelete); }
    void RemoveAll() { RemoveAll(m_bAutoDelete); }

    // Takes off the head element without deleting it; null when empty.
    T* TakeHead() {
        if (!m_pHead) return nullptr;
        T* p = m_pHead->data;
        Unlink(m_pHead, FALSE);
        return p;
    }

    void SetAutoDelete(BOOL b) { m_bAutoDelete = b; }
    BOOL GetAutoDelete() const { return m_bAutoDelete; }

    // Empties this queue (deleting with its own flag), turns auto-delete on and
    // appends a copy of every non-null element of the source, in order.
    CDequeue& operator=(CDequeue& other) {
        if (&other == this) return *this;
        RemoveAll(m_bAutoDelete);
        m_bAutoDelete = TRUE;
        for (Node* n = other.m_pHead; n; n = n->next)
            if (n->data) *AddTail() = *n->data;
        return *this;
    }

private:
    struct Node {
        Node* prev;
        Node* next;
        T* data;
    };
    static constexpr int kBlockNodes = 10;
    struct Block {
        Block* next;
        Node nodes[kBlockNodes];
    };

    Node* NewNode(T* p) {
        if (!m_pFree) {
            Block* b = new Block;
            b->next = m_pBlocks;
            m_pBlocks = b;
            for (int i = kBlockNodes - 1; i >= 0; --i) {
                b->nodes[i].next = m_pFree;
                m_pFree = &b->nodes[i];
            }
        }
        Node* n = m_pFree;
        m_pFree = n->next;
        n->prev = n->next = nullptr;
        n->data = p;
        return n;
    }
    void LinkHead(Node* n) {
        n->next = m_pHead;
        if (m_pHead) m_pHead->prev = n;
        else m_pTail = n;
        m_pHead = n;
        ++m_nCount;
    }
    void LinkTail(Node* n) {
        n->prev = m_pTail;
        if (m_pTail) m_pTail->next = n;
        else m_pHead = n;
        m_pTail = n;
        ++m_nCount;
    }
    Node* NodeAt(int position) const {
        if (position < 0 || position >= m_nCount) return nullptr;
        Node* n = m_pHead;
        while (position-- > 0) n = n->next;
        return n;
    }
    Node* NodeOf(T* p) const {
        for (Node* n = m_pHead; n; n = n->next)
            if (n->data == p) return n;
        return nullptr;
    }
    void Unlink(Node* n, BOOL bDelete) {
        if (!n) return;
        if (n->prev) n->prev->next = n->next;
        else m_pHead = n->next;
        if (n->next) n->next->prev = n->prev;
        else m_pTail = n->prev;
        T* p = n->data;
        n->next = m_pFree;
        m_pFree = n;
        if (--m_nCount == 0) FreeBlocks();
        // Delete last: an element's destructor may touch the queue.
        if (bDelete && p) delete p;
    }
    void FreeBlocks() {
        while (m_pBlocks) {
            Block* b = m_pBlocks;
            m_pBlocks = b->next;
            delete b;
        }
        m_pFree = nullptr;
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
    BOOL m_bAutoDelete = TRUE;
    Block* m_pBlocks = nullptr;
    Node* m_pFree = nullptr;
};
