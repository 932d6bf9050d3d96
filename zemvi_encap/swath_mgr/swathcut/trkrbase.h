// Runs of rows and the list that keeps them, shared by the line and blank
// trackers.  A run holds rows firstIndex..lastIndex that lie one tracker step
// apart from firstPgLoc on.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/linerng.h"

class CTrackerElement {
public:
    CTrackerElement(std::int32_t pgLoc, std::int32_t first, std::int32_t last)
        : firstPgLoc(pgLoc), firstIndex(first), lastIndex(last) {}

    std::int32_t GetCount() const { return lastIndex - firstIndex + 1; }
    std::int32_t GetLastPgLoc(std::int32_t step) const { return firstPgLoc + step * (lastIndex - firstIndex); }
    // Last page location the run covers: its last row spans a whole step.
    std::int32_t GetCoverEnd(std::int32_t step) const { return GetLastPgLoc(step) + step - 1; }
    std::int32_t GetLength(std::int32_t step) const { return step * GetCount(); }
    std::int32_t PgLocOfIndex(std::int32_t index, std::int32_t step) const {
        return firstPgLoc + step * (index - firstIndex);
    }
    std::int32_t IndexAt(std::int32_t pgLoc, std::int32_t step) const;

    CTrackerElement* next = nullptr;
    std::int32_t firstPgLoc;
    std::int32_t firstIndex;
    std::int32_t lastIndex;
};

// Singly linked, sorted list of runs of one element type; owns its runs.
template <class Element>
class RunList {
public:
    RunList() = default;
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;
    ~RunList() { Clear(); }

    Element* Head() const { return head_; }
    Element* Tail() const { return tail_; }
    std::uint16_t Count() const { return count_; }
    bool Empty() const { return head_ == nullptr; }

    static Element* Next(const Element* element) { return static_cast<Element*>(element->next); }

    void Append(Element* element) { InsertAfter(tail_, element); }

    // Inserts behind `at`, or at the head when `at` is null.
    void InsertAfter(Element* at, Element* element) {
        if (at == nullptr) {
            element->next = head_;
            head_ = element;
        } else {
            element->next = at->next;
            at->next = element;
        }
        if (element->next == nullptr) tail_ = element;
        ++count_;
    }

    // Unlinks and deletes the head run; returns the new head.
    Element* EraseHead() {
        Element* gone = head_;
        if (gone == nullptr) return nullptr;
        head_ = Next(gone);
        if (head_ == nullptr) tail_ = nullptr;
        --count_;
        delete gone;
        return head_;
    }

    // Unlinks and deletes the tail run.
    void EraseTail() {
        if (tail_ == nullptr) return;
        Element* before = nullptr;
        for (Element* e = head_; e != tail_; e = Next(e)) before = e;
        delete tail_;
        --count_;
        tail_ = before;
        if (before == nullptr) {
            head_ = nullptr;
        } else {
            before->next = nullptr;
        }
    }

    void Clear() {
        while (head_ != nullptr) EraseHead();
    }

private:
    Element* head_ = nullptr;
    Element* tail_ = nullptr;
    std::uint16_t count_ = 0;
};

// Common base of the trackers: only line trackers know what covering a window
// means, so the base answers "not covered" with its check.
class CTrackerBase {
public:
    CTrackerBase() = default;
    CTrackerBase(const CTrackerBase&) = delete;
    CTrackerBase& operator=(const CTrackerBase&) = delete;
    virtual ~CTrackerBase() = default;

    virtual int IsCovered(const LineRange& range) const;
};
