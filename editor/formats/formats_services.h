#pragma once
// The wiring of the formats layer: InstallFormatServices installs every interface through which a lower layer
// (or the platform) reaches this one: the documents' (DocumentsUpcalls::Formats). The program's start-up calls
// it once, after the layers below have installed theirs (InstallZephServices), before anything can call them;
// an interface left incomplete stops the program there (RUR_RefuseToStart).

void InstallFormatServices();
