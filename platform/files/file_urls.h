#pragma once
// File references as URLs: the one crossing from the File Manager's references to CoreFoundation's
// file URLs. Thread: any.

#include "platform/cf/CFURL.h"
#include "platform/files/files.h"

// A URL for the item a file reference names; null when the reference names nothing.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
