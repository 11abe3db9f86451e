// The owner of the libraries' precompiled header (cmake/library_pch.h): a library that only makes it.
