// Stands first on the include path of srcpick::http, the pure library of
// http/: whatever there includes libcurl fails to compile here. Code that
// needs libcurl belongs to srcpick::http_transfer (see CMakeLists.txt).
#error "srcpick::http does not use libcurl: this code belongs to srcpick::http_transfer"
