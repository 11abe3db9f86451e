#pragma once
// Registers the document layer's classes with an application's class registry under their registry
// names, so document types and setups can build them by name.
// Thread: the thread that builds the application, before any XML is read.

namespace orvel
{

class ZClassRegistry;

// "ZDocumentClass", "ZAudioDocumentClass", "ZAudioFormatElementClass" and "ZPrefsDocumentClass";
// also installs the services through which applications make the document, preference and paste
// managers of their setup, and the lookup through which new audio edits read their crossfade
// preferences.
void RegisterDocumentClasses(ZClassRegistry* registry);
// "ZPluginPresetsAudioDocumentClass": the document class a plug-in registers after the others.
void RegisterPluginDocumentClasses(ZClassRegistry* registry);

} // namespace orvel
