# The browser build (emcmake cmake): the library on the page's canvas, the
# demo and its page, the API reference, and the tests that run in a browser.
# It needs no SDL2, no OpenGL and nothing downloaded.
option(VRELL_WEB_SIMD "Use WebAssembly SIMD128 (the SSE4.1 path of the blitter)" ON)
option(VRELL_WEB_THREADS "Draw batches on threads (the page must be served with COOP/COEP)" OFF)
option(VRELL_WEB_ASYNCIFY "Let the demo's own blocking loop sleep in the page (ASYNCIFY)" OFF)

# Nothing here is installed, and the tools write files.
set(VRELL_TOOLS OFF CACHE BOOL "" FORCE)
set(VRELL_INSTALL OFF CACHE BOOL "" FORCE)
set(VRELL_EXAMPLES OFF CACHE BOOL "" FORCE)

if(VRELL_WEB_SIMD)
  add_compile_options(-msimd128)
  add_link_options(-msimd128)
endif()
if(VRELL_WEB_THREADS)
  add_compile_options(-pthread)
  # Workers for the batch are made as the page loads: a worker asked for
  # later starts only once the page's thread is free again.
  add_link_options(-pthread "SHELL:-s PTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency,16)")
endif()

# The page's folder: what a web server serves.
set(VRELL_WEB_ROOT ${PROJECT_BINARY_DIR}/www CACHE PATH "Where the browser build puts its page")
file(MAKE_DIRECTORY ${VRELL_WEB_ROOT})

# vrell_web_program(TARGET [FOLDER dir] [ASYNCIFY]): TARGET's .js and .wasm
# go into the page's folder (or dir below it), its memory grows as needed,
# and its C++ starts when the page loads. ASYNCIFY lets its sleeps give the
# page its thread back, at a cost in size.
function(vrell_web_program target)
  cmake_parse_arguments(arg "ASYNCIFY" "FOLDER" "" ${ARGN})
  set(dir ${VRELL_WEB_ROOT})
  if(arg_FOLDER)
    set(dir ${VRELL_WEB_ROOT}/${arg_FOLDER})
  endif()
  set_target_properties(${target} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${dir})
  # A shared memory that grows slows every access the page's scripts make to
  # it, so a build with threads has a fixed one.
  if(VRELL_WEB_THREADS)
    target_link_options(${target} PRIVATE "SHELL:-s INITIAL_MEMORY=256MB")
  else()
    target_link_options(${target} PRIVATE "SHELL:-s ALLOW_MEMORY_GROWTH=1")
  endif()
  target_link_options(${target} PRIVATE "SHELL:-s ENVIRONMENT=web,worker"
                      "SHELL:-s EXPORTED_RUNTIME_METHODS=['ENV','UTF8ToString']")
  if(arg_ASYNCIFY)
    target_link_options(${target} PRIVATE "SHELL:-s ASYNCIFY=1")
  endif()
endfunction()
