// Qt's image and thread pools are not built with ThreadSanitizer, so it cannot
// see their own synchronisation and reports races between Qt's frames. These
// suppressions belong to the window tests only; the run core and the USB
// reader thread are checked without any. Unused outside a ThreadSanitizer build.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so.6\n"
         "race:libQt6Gui.so.6\n"
         "race:libQt6Widgets.so.6\n";
}
