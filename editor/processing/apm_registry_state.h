#pragma once
// The process registry's state, a part of the one Processing object (processing.h), apart from apm_registry.h
// so that the files that hold the object need not take in the concern's routines.

#include "platform/memory/memory.h"

#include <cstdint>
#include <deque>

constexpr int32_t kRegistryDSP = 0x01000000;
constexpr int32_t kRegistryDialog = 0x05000000;
constexpr int32_t kRegistryMenuCommand = 0x07000000;

struct ProcessDescriptor;
typedef int16_t (*ProcessFunction)(ProcessDescriptor* descriptor);

struct ProcessDescriptor
{
    char name[256];        // the item's text as the menus show it (Mac Roman)
    char englishName[256]; // a menu command's English item text, else a copy of the name
    int16_t flags;
    int32_t ID;   // a four-character code, or (menu ID << 16) | item for a menu command
    int32_t kind; // kRegistryDSP, kRegistryDialog or kRegistryMenuCommand
    int32_t spare;
    ProcessFunction settingsFunction;
    ProcessFunction executeFunction;
    Handle settings;
    int16_t key; // shortcut key, a sign-extended character
    uint8_t modifiers;
    uint8_t state; // 1 main toolbar, 16 contextual menu, 17 both, 0 neither
    int16_t shortcutFlag;
};

// The registry, held by Processing (processing.h): TheProcessing().registry.
struct ProcessRegistryState
{
    // Entries in registration order; a deque, so an entry never moves while others are added.
    std::deque<ProcessDescriptor> zephDescriptors;
    int16_t numZephDescriptors = 0;
};
