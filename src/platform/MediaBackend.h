#pragma once

// Which QtMultimedia backend plays sound and video. Debian's Qt 6.4 starts with GStreamer,
// which needs plugin packages Velto does not otherwise use and crashes while building its
// pipeline when they are missing; the FFmpeg backend uses the ffmpeg libraries that Velto
// depends on anyway. A backend named in QT_MEDIA_BACKEND by the person is kept.
namespace MediaBackend {

// Call before the first media player is made (the backend is chosen once, on first use).
// Main thread.
void choose();

} // namespace MediaBackend
