// Whole files written and read by tests, byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kerb::test {

// Writes the file (truncating it); throws if it cannot be written.
void WriteText(const std::filesystem::path& file, const std::string& text);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// The file's bytes; empty if it cannot be read.
std::string ReadText(const std::filesystem::path& file);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);

}  // namespace kerb::test
