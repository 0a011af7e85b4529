#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

// Files the end-to-end tests write for the program and read back from the
// virtual devices' captures.
using Bytes = std::vector<unsigned char>;

inline const std::string builtInTitle = "Tindral Flanger version 1.1.00 - R1861";

inline Bytes readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

inline void writeFile (const std::string& path, const Bytes& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

// The firmware built into the program, as the repository holds it.
inline const Bytes& builtInImage()
{
    static const Bytes image = readFile (FLASHMERE_SOURCE_DIR "/firmware/data/OstrelFlanger-1.1.00.syx");
    return image;
}

// Waits until the file holds at least `size` bytes; false when it does not in time.
inline bool waitForSize (const std::string& path, size_t size,
                         std::chrono::milliseconds timeout = std::chrono::seconds (30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::error_code error;
        if (std::filesystem::file_size (path, error) >= size && ! error)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}
