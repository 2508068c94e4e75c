#pragma once

class QApplication;

namespace Launch {
// The whole program once its application object exists: names, style, the one store, the main
// window, then the event loop. Returns the loop's exit code.
int run(QApplication &app);
} // namespace Launch
