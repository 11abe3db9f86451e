#pragma once
// A lower layer reaches the layers above it through one interface per layer that serves it: a struct of
// function pointers that the lower layer declares (`DocumentsUpcalls::Playback`, ...) and the serving
// layer's wiring installs once, whole, as the program starts. The install checks every member with an
// UpcallCheck: one left unset makes the install fail, with a message naming it, and the program refuses
// to start (RUR_RefuseToStart) rather than run with a call that would silently do nothing.

#include <cstdio>

class UpcallCheck
{
public:
    // `interface` names what is installed in the messages, as "documents' upcalls from playback".
    explicit UpcallCheck(const char* interface) : fInterface(interface) {}

    // Notes `name` when `member` is unset; the first such member is the one reported.
    template <typename Function>
    UpcallCheck& Need(Function* member, const char* name)
    {
        if (!member && !fMissing)
            fMissing = name;
        return *this;
    }

    // True when every member was set; otherwise writes "<interface>: <member> is not set" to the standard
    // error and returns false.
    bool Passed() const
    {
        if (!fMissing)
            return true;
        std::fprintf(stderr, "%s: %s is not set\n", fInterface, fMissing);
        return false;
    }

private:
    const char* fInterface;
    const char* fMissing = nullptr;
};

// The start-up's answer to an install that failed: reports that `layer`'s wiring is incomplete and ends
// the program with a failure status before anything runs.
[[noreturn]] void RUR_RefuseToStart(const char* layer);
