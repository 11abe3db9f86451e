#pragma once
// The classes Marlo's editor window names in its setup resource: the framework's views, controls,
// buttons and audio display views, and the editor's own views (the response graph, the bitmap
// pop-up menu, the filter-shape menu, the programs menu, the number display, the logo and version
// view and the editor background).
// Thread: the thread that builds the application.

namespace orvel
{

class ZClassRegistry;

void RegisterMarloEditorClasses(ZClassRegistry* registry);

} // namespace orvel
