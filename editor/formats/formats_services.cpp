/*
 * Hands the documents layer RUR_ForgetCompressed as its call into the formats, and refuses to
 * start if the install fails.
 */
#include "editor/formats/formats_services.h"

#include "editor/common/rur_upcalls.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/formats/rur_compression.h"

void InstallFormatServices()
{
    DocumentsUpcalls::Formats documents{};
    documents.forgetCompressed = &RUR_ForgetCompressed;
    if (!InstallDocumentsUpcalls(documents))
        RUR_RefuseToStart("formats");
}
