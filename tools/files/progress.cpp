#include "files/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/ioctl.h>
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

namespace {

// Columns of the terminal on standard error, read at every update, so a
// window made narrower is followed at the next one; 80 where it cannot be
// read.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

void Progress::Draw(int frames) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double fps = seconds > 0 ? frames / seconds : 0;
  char counts[96];
  if (frames < total_ && fps > 0) {
    const long left = static_cast<long>((total_ - frames) / fps + 0.5);
    std::snprintf(counts, sizeof counts, "%d/%d frames, %.1f fps, %ld:%02ld left", frames, total_, fps,
                  left / 60, left % 60);
  } else {
    std::snprintf(counts, sizeof counts, "%d/%d frames, %.1f fps", frames, total_, fps);
  }
  // The line never reaches the last column, where a terminal would wrap it
  // and every update would add a line: the bar shrinks first, then goes,
  // then the counts are cut.
  const int room = TerminalColumns() - 1;
  const std::string text = counts;
  constexpr int kBar = 24;
  const int bar = std::min(kBar, room - static_cast<int>(text.size()) - 3);
  std::string line = "\r";
  if (bar >= 8) {
    const int filled = total_ > 0 ? static_cast<int>(static_cast<long>(bar) * frames / total_) : bar;
    line += "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "] " + text;
  } else {
    line += text.substr(0, static_cast<std::size_t>(std::max(room, 0)));
  }
  line += "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace velmora
