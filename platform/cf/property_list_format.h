#pragma once
// What the property-list reader and writer share about the XML form.

namespace platform::cf
{

// The base64 alphabet of <data>.
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace platform::cf
