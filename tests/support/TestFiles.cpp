// Whole-file reading and writing for tests.
#include "tests/support/TestFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kerb::test {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const char* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // A failed open is caught here too: it sets the stream's fail state, and the write then does
  // nothing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// The size is passed along, so zero bytes inside the text are written too.
void WriteText(const fs::path& file, const std::string& text) { Write(file, text.data(), text.size()); }

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  Write(file, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Unlike istream_iterator, this keeps whitespace; an unopened file ends the range at once,
  // giving an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  // Each char converts modulo 256, so a signed -1 becomes 255.
  return {text.begin(), text.end()};
}

}  // namespace kerb::test
