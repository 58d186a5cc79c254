// threads/: the helper thread kept between redraws and the sharing of bands
// between it and the caller. Knows nothing of pictures.
// May include: nothing of ours.
// Public: threads/worker.h.
#pragma once

#include "threads/sharing.h"
#include "threads/worker.h"
