// LeakSanitizer's suppressions for the tests that play sounds: GStreamer,
// its plugins, GLib's type system and PulseAudio's client keep objects for
// the life of the process and free them never, by design. Only those
// libraries are named; a leak of the program's own code is still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgstreamer-1.0.so\n"
         "leak:libgstbase-1.0.so\n"
         "leak:libgstaudio-1.0.so\n"
         "leak:libgstpbutils-1.0.so\n"
         "leak:libgstapp-1.0.so\n"
         "leak:libgstvideo-1.0.so\n"
         "leak:/gstreamer-1.0/\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libpulse.so\n"
         "leak:libpulsecommon\n";
}
