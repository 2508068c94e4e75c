// The source a precompiled header's donor target needs to exist (cmake/Precompiled.cmake).
