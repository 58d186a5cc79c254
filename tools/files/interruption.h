// The one handling of signals in velmora-render, and the temporary files an
// interrupt removes.
//
// SIGXFSZ and SIGPIPE are ignored, so that a write beyond the file-size limit
// or into a pipe that nobody reads any more fails with its reason ("File too
// large", "Broken pipe") and is reported as any other failed write: one line,
// exit status 2, the temporaries removed by the unwinding. SIGINT, SIGTERM
// and SIGHUP (unless ignored already, as nohup leaves them) remove every
// temporary file listed here and end the process by that signal, whichever
// thread they arrive on; one that arrives while interrupts are held waits
// until they are no longer.
//
// Use:
//   PrepareSignals();                  once, at the start of main
//   { HoldInterrupts hold;             around every change to the list, and
//     mkostemp(path); ListTemporary(path);   around renaming what it lists
//     ...
//     rename(...); UnlistTemporary(path); }
#pragma once

#include <QByteArray>

namespace velmora {

void PrepareSignals();

// While one lives, an interrupt waits, and ends the process as it goes. A
// thread that makes one while another thread holds one waits for that to go.
class HoldInterrupts {
 public:
  HoldInterrupts();
  ~HoldInterrupts();
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;
};

// The temporary files an interrupt removes; to be changed only while a
// HoldInterrupts lives.
void ListTemporary(const QByteArray& path);
void UnlistTemporary(const QByteArray& path);

}  // namespace velmora
