#pragma once
// An undo record: Apply puts one of its two states in place and flips to the other, so one call
// serves undo and redo alternately. A document's transactions hold memos by shared pointer.
// Thread: main thread.

namespace orvel
{

class ZMemo
{
public:
    virtual ~ZMemo() = default;
    virtual void Apply() = 0;
};

} // namespace orvel
