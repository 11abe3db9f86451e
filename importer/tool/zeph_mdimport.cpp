// zeph-mdimport FILE...: loads the metadata importers installed beside this program (in
// ../lib/zeph/Spotlight) as the system's metadata server would: each bundle's factory for the
// importer type by UUID, the importer interface by query, then one import call per file, with the
// content type the importer declared for the file's extension (a file whose extension none declares
// is offered to each importer in turn). Prints the attributes set for each file, one per line,
// sorted by key.
// Exit status: 0 when every file gave attributes, 1 when some did not, 2 on a usage or set-up error.

#include "platform/cf/CFArray.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPlugIn.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"
#include "platform/mdimporter/MDImporter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// One importer the server loaded: its interface and the content types it imports.
struct Importer
{
    CFPlugInRef plugIn = nullptr;
    MDImporterInterfaceStruct** interface = nullptr;
    std::vector<std::string> contentTypes;
    std::map<std::string, std::string> typeForExtension; // lower-case extension -> content type
};

std::string Text(CFTypeRef s)
{
    return s && CFGetTypeID(s) == CFStringGetTypeID() ? platform::cf::ToUTF8(static_cast<CFStringRef>(s))
                                                      : "";
}

CFTypeRef Value(CFTypeRef dict, const char* key)
{
    if (!dict || CFGetTypeID(dict) != CFDictionaryGetTypeID())
        return nullptr;
    CFStringRef keyText = platform::cf::MakeStringFromUTF8(key);
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), keyText);
    CFRelease(keyText);
    return static_cast<CFTypeRef>(value);
}

// Calls f for each element when array is an array.
template <typename F> void ForEach(CFTypeRef array, F f)
{
    if (!array || CFGetTypeID(array) != CFArrayGetTypeID())
        return;
    const auto a = static_cast<CFArrayRef>(array);
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
        f(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(a, i)));
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The content types an importer bundle imports, and the extensions of the types it declares.
void ReadContentTypes(CFDictionaryRef info, Importer& importer)
{
    ForEach(Value(info, "CFBundleDocumentTypes"),
            [&](CFTypeRef docType)
            {
                if (Text(Value(docType, "CFBundleTypeRole")) != "MDImporter")
                    return;
                ForEach(Value(docType, "LSItemContentTypes"),
                        [&](CFTypeRef type) { importer.contentTypes.push_back(Text(type)); });
            });
    for (const char* declarations : {"UTExportedTypeDeclarations", "UTImportedTypeDeclarations"})
        ForEach(Value(info, declarations),
                [&](CFTypeRef declaration)
                {
                    const std::string type = Text(Value(declaration, "UTTypeIdentifier"));
                    ForEach(Value(Value(declaration, "UTTypeTagSpecification"), "public.filename-extension"),
                            [&](CFTypeRef ext) { importer.typeForExtension[Lower(Text(ext))] = type; });
                });
}

// Loads the importer bundle at path: its factory for the importer type, then the importer interface.
bool LoadImporter(const fs::path& path, Importer& importer)
{
    CFStringRef pathText = platform::cf::MakeStringFromUTF8(path.string());
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, pathText, kCFURLPOSIXPathStyle, true);
    CFRelease(pathText);
    importer.plugIn = url ? CFPlugInCreate(kCFAllocatorDefault, url) : nullptr;
    if (url)
        CFRelease(url);
    if (!importer.plugIn)
        return false;

    CFArrayRef factories = CFPlugInFindFactoriesForPlugInTypeInPlugIn(kMDImporterTypeID, importer.plugIn);
    if (!factories)
        return false;
    auto factoryID = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories, 0));
    auto** iunknown = static_cast<IUnknownVTbl**>(
        CFPlugInInstanceCreate(kCFAllocatorDefault, factoryID, kMDImporterTypeID));
    CFRelease(factories);
    if (!iunknown)
        return false;
    LPVOID interface = nullptr;
    (*iunknown)->QueryInterface(iunknown, CFUUIDGetUUIDBytes(kMDImporterInterfaceID), &interface);
    (*iunknown)->Release(iunknown);
    if (!interface)
        return false;
    importer.interface = static_cast<MDImporterInterfaceStruct**>(interface);
    ReadContentTypes(CFBundleGetInfoDictionary(CFPlugInGetBundle(importer.plugIn)), importer);
    return true;
}

std::string Quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string Describe(CFTypeRef value)
{
    if (!value)
        return "null";
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID())
        return Quoted(Text(value));
    if (type == CFNumberGetTypeID())
    {
        const auto n = static_cast<CFNumberRef>(value);
        if (CFNumberIsFloatType(n))
        {
            double d = 0;
            CFNumberGetValue(n, kCFNumberFloat64Type, &d);
            char text[64];
            std::snprintf(text, sizeof text, "%g", d);
            return text;
        }
        long long i = 0;
        CFNumberGetValue(n, kCFNumberSInt64Type, &i);
        return std::to_string(i);
    }
    if (type == CFArrayGetTypeID())
    {
        std::string list = "(";
        ForEach(value, [&](CFTypeRef item) { list += (list.size() > 1 ? ", " : "") + Describe(item); });
        return list + ")";
    }
    return "<value>";
}

// What an importer set for one file: each attribute's key and its value as text, sorted by key.
using Attributes = std::map<std::string, std::string>;

// Runs the importer on one file; false when it set nothing.
bool ImportFile(const Importer& importer, const std::string& file, const std::string& contentType,
                Attributes& lines)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    CFStringRef path = platform::cf::MakeStringFromUTF8(error ? file : absolute.string());
    CFStringRef type = platform::cf::MakeStringFromUTF8(contentType);
    CFMutableDictionaryRef attributes = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const bool imported =
        (*importer.interface)->ImporterImportData(importer.interface, attributes, type, path);

    const CFIndex count = CFDictionaryGetCount(attributes);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(attributes, keys.data(), values.data());
    lines.clear();
    for (CFIndex i = 0; i < count; ++i)
        lines[Text(static_cast<CFTypeRef>(keys[size_t(i)]))] =
            Describe(static_cast<CFTypeRef>(values[size_t(i)]));

    CFRelease(attributes);
    CFRelease(type);
    CFRelease(path);
    return imported && !lines.empty();
}

void PrintAttributes(const std::string& file, bool imported, const Attributes& lines)
{
    std::printf("%s\n", file.c_str());
    for (const auto& [key, value] : lines)
        std::printf("    %s = %s\n", key.c_str(), value.c_str());
    if (!imported)
        std::printf("    (no attributes)\n");
}

// A file whose extension no importer declares (a playlist renamed without ".zpl", say) is offered to
// each importer under each content type it imports, as a user checking a file by hand expects; the
// first importer that sets attributes gives them.
bool ImportByContent(const std::vector<Importer>& importers, const std::string& file, Attributes& lines)
{
    for (const Importer& importer : importers)
        for (const std::string& contentType : importer.contentTypes)
            if (ImportFile(importer, file, contentType, lines))
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph-mdimport FILE...\n");
        return 2;
    }

    std::error_code error;
    const fs::path folder =
        fs::read_symlink("/proc/self/exe", error).parent_path() / ".." / "lib" / "zeph" / "Spotlight";
    std::vector<fs::path> bundles;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".mdimporter")
            bundles.push_back(entry.path());
    std::sort(bundles.begin(), bundles.end());

    std::vector<Importer> importers;
    for (const fs::path& bundle : bundles)
    {
        Importer importer;
        if (LoadImporter(bundle, importer))
            importers.push_back(importer);
        else
        {
            std::fprintf(stderr, "zeph-mdimport: %s is not a metadata importer\n", bundle.c_str());
            if (importer.plugIn)
                CFRelease(importer.plugIn);
        }
    }
    if (importers.empty())
    {
        std::fprintf(stderr, "zeph-mdimport: no metadata importer in %s\n", folder.c_str());
        return 2;
    }

    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string file = argv[i];
        std::string extension = fs::path(file).extension().string();
        extension = Lower(extension.empty() ? "" : extension.substr(1));
        const Importer* chosen = nullptr;
        std::string contentType;
        for (const Importer& importer : importers)
        {
            const auto found = importer.typeForExtension.find(extension);
            if (found != importer.typeForExtension.end() &&
                std::find(importer.contentTypes.begin(), importer.contentTypes.end(), found->second) !=
                    importer.contentTypes.end())
            {
                chosen = &importer;
                contentType = found->second;
                break;
            }
        }
        Attributes lines;
        if (!chosen)
        {
            if (ImportByContent(importers, file, lines))
                PrintAttributes(file, true, lines);
            else
            {
                std::fprintf(stderr, "zeph-mdimport: %s: no importer for this kind of file\n", file.c_str());
                status = 1;
            }
            continue;
        }
        const bool imported = ImportFile(*chosen, file, contentType, lines);
        PrintAttributes(file, imported, lines);
        if (!imported)
            status = 1;
    }

    // As the server does when it is done: release each importer, then its plug-in.
    for (Importer& importer : importers)
    {
        (*importer.interface)->Release(importer.interface);
        CFRelease(importer.plugIn);
    }
    return status;
}
