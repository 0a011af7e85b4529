#pragma once

#include "e2e/EndToEnd.h"
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

// Files the end-to-end tests write for the program and read back from the
// virtual devices' captures.
using Bytes = std::vector<unsigned char>;

// A folder of its own for a test's files, inside testFolder(), emptied when
// made and removed when done. Its name holds blanks, as users' paths do:
// "flashmere <what>", by default "flashmere <the test's name>".
struct Workspace
{
    std::filesystem::path dir;

    explicit Workspace (const std::string& what = testing::UnitTest::GetInstance()->current_test_info()->name())
        : dir (std::filesystem::path (testFolder()) / ("flashmere " + what))
    {
        std::filesystem::remove_all (dir);
        std::filesystem::create_directories (dir);
    }

    ~Workspace()
    {
        std::error_code ignored;
        std::filesystem::permissions (dir, std::filesystem::perms::all, ignored);
        std::filesystem::remove_all (dir, ignored);
    }

    std::string path (const std::string& name) const { return (dir / name).string(); }
};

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
    static const Bytes image = readFile (FLASHMERE_BUILT_IN_IMAGE);
    return image;
}

// The built-in image's messages: a 9-byte first one, 599-byte data ones, 394 in all.
constexpr size_t firstMessage = 9, dataMessage = 599, messageCount = 394;

// The size of the built-in image's first n messages.
inline size_t prefixSize (size_t n)
{
    return n == 0 ? 0 : n >= messageCount ? builtInImage().size() : firstMessage + (n - 1) * dataMessage;
}

// Whether a capture is the built-in image's first whole messages (or none).
inline bool isWholeMessagePrefix (const Bytes& capture)
{
    const auto& image = builtInImage();
    if (capture.size() > image.size() || ! std::equal (capture.begin(), capture.end(), image.begin()))
        return false;
    const auto n = capture.size();
    return n == 0 || n == image.size() || (n >= firstMessage && (n - firstMessage) % dataMessage == 0);
}

// The file's size; 0 when it is not there.
inline size_t fileSize (const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);
    return error ? 0 : static_cast<size_t> (size);
}

// Waits until the file holds at least `size` bytes; false when it does not in time.
inline bool waitForSize (const std::string& path, size_t size,
                         std::chrono::milliseconds timeout = promptly (std::chrono::seconds (30)))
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
