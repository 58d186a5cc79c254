#include "files/progress.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace velmora {

Progress::Progress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (drawn_) std::fputc('\n', stderr);
}

void Progress::Done(int frames) {
  if (!shown_) return;
  // A few times a second is enough to read, and keeps the terminal cheap.
  const Clock::time_point now = Clock::now();
  if (frames < total_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Draw(frames);
}

void Progress::Draw(int frames) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double fps = seconds > 0 ? frames / seconds : 0;
  constexpr int kBar = 24;
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long>(kBar) * frames / total_) : kBar;
  const std::string bar = std::string(filled, '#') + std::string(kBar - filled, '.');
  char line[160];
  if (frames < total_ && fps > 0) {
    const long left = static_cast<long>((total_ - frames) / fps + 0.5);
    std::snprintf(line, sizeof line, "\r[%s] %d/%d frames, %.1f fps, %ld:%02ld left\x1b[K",
                  bar.c_str(), frames, total_, fps, left / 60, left % 60);
  } else {
    std::snprintf(line, sizeof line, "\r[%s] %d/%d frames, %.1f fps\x1b[K", bar.c_str(), frames,
                  total_, fps);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace velmora
