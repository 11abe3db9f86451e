// A module loaded at run time with one block of thread-local storage, of 20 bytes: each thread that
// first asks for it is given a block of its own from the C library's heap.

extern "C" __attribute__((visibility("default"))) char* TlsBlock()
{
    thread_local char block[20];
    return block;
}
