# What the Windows build adds (see cmake/mingw-w64-x86_64.cmake and
# scripts/build-windows): the image libraries for the framework, and the
# program's icon, which juceaide turns into the .exe's icon resource.

# Static builds from scripts/windows-libs, found through the toolchain's
# search root (FLASHMERE_WINDOWS_LIBS). A new build of them lands in a new
# folder and the old one is removed: forget where the old one was.
if(NOT FLASHMERE_WINDOWS_LIBS STREQUAL FLASHMERE_WINDOWS_LIBS_SEARCHED)
    foreach(name ZLIB_INCLUDE_DIR PNG_PNG_INCLUDE_DIR JPEG_INCLUDE_DIR)
        unset(${name} CACHE)
    endforeach()
    foreach(library ZLIB PNG JPEG)
        unset(${library}_LIBRARY_RELEASE CACHE)
        unset(${library}_LIBRARY_DEBUG CACHE)
    endforeach()
    set(FLASHMERE_WINDOWS_LIBS_SEARCHED "${FLASHMERE_WINDOWS_LIBS}" CACHE INTERNAL "")
endif()
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(FlashmereFramework PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# The icon is drawn once, in packaging/flashmere.svg. juceaide reads the PNGs
# while the project is configured, so they are rendered now, not at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_dir ${CMAKE_BINARY_DIR}/packaging/icons)
file(MAKE_DIRECTORY ${icon_dir})
set(FLASHMERE_APP_ICON_ARGUMENTS)
foreach(kind_and_size BIG:256 SMALL:32)
    string(REPLACE ":" ";" kind_and_size ${kind_and_size})
    list(GET kind_and_size 0 kind)
    list(GET kind_and_size 1 size)
    set(png ${icon_dir}/flashmere-${size}.png)
    execute_process(
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${PROJECT_SOURCE_DIR}/packaging/flashmere.svg
        RESULT_VARIABLE rendered)
    if(NOT rendered EQUAL 0)
        message(FATAL_ERROR "Could not render the ${size}x${size} icon")
    endif()
    list(APPEND FLASHMERE_APP_ICON_ARGUMENTS ICON_${kind} ${png})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/flashmere.svg)
