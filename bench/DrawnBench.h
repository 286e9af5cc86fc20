// What the drawn benchmarks share: the display they need, a fresh progress folder, the
// 1280 x 720 window with its renderer, and the process's resident size and CPU clocks.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

namespace kerb::bench {

// False (and the benchmark skipped) without an X display.
inline bool HasDisplay(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
  return false;
}

// An empty folder of that name under the temporary folder.
inline std::filesystem::path FreshFolder(const std::string& name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  return dir;
}

// Resident size of the process, in MB.
inline double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}
// Every thread of the process (the software rasteriser's included): steadier than the wall time
// on a shared machine, where the rasteriser's threads wait for cores.
inline double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// This thread only: a shader being made is work here, a wait for a core is not.
inline double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

// The world drawn in a 1280 x 720 window (or the size given), without vsync; empty (and the
// benchmark skipped) when the window or the renderer cannot start.
struct DrawnWindow {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  explicit operator bool() const { return renderer != nullptr; }
};

inline DrawnWindow OpenDrawnWindow(World& world, benchmark::State& state, int width = 1280, int height = 720) {
  WindowOptions windowOptions;
  windowOptions.width = width;
  windowOptions.height = height;
  windowOptions.resizable = false;
  DrawnWindow out;
  Result<std::unique_ptr<Window>> window = Window::Open(world.Module<GraphicsWorld>().screen(), windowOptions);
  if (!window) {
    state.SkipWithError(window.error().c_str());
    return out;
  }
  out.window = std::move(window).value();
  RendererOptions ro;
  ro.vsync = false;
  // XP_FLUSH=N: drawn objects between the GL flushes (0: none), to see what they bring.
  if (const char* e = std::getenv("XP_FLUSH")) ro.flushEvery = std::atoi(e);
  Result<std::unique_ptr<Renderer>> renderer = Renderer::Create(world, *out.window, ro);
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    out.window.reset();
    return out;
  }
  out.renderer = std::move(renderer).value();
  return out;
}

}  // namespace kerb::bench
