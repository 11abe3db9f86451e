#pragma once
// What a component and an opened instance are, for the sources that add components to the list
// (platform/sound/Components.h). Not for the code above the platform layer.

#include "platform/sound/Components.h"

#include <string>

struct ComponentRecord
{
    ComponentDescription description;
    std::string name; // Mac Roman, at most 255 bytes
    // The source that made it, or null for the layer's own sound compressors.
    const platform::sound::ComponentSource* source = nullptr;
};

// A source derives its instances from this record; CloseComponent hands it back to its source.
struct ComponentInstanceRecord
{
    explicit ComponentInstanceRecord(Component c) : component(c) {}
    virtual ~ComponentInstanceRecord() = default;
    ComponentInstanceRecord(const ComponentInstanceRecord&) = delete;
    ComponentInstanceRecord& operator=(const ComponentInstanceRecord&) = delete;

    const Component component;
};
