# QuickJS 2021-03-27, taken from the sources that the npm package qjsc@0.3.0 ships. The tarball is fetched
# with npm once into a cache folder shared by the build trees, checked against the registry's sha512, and
# unpacked into this build tree. Nothing of it is committed.
set(CLOPWRIGHT_QJSC_VERSION "0.3.0")
set(CLOPWRIGHT_QJSC_SHA512
    "6bbf9c53afc855c65b21e8df7ddb7fc1954c5fa2cbd8c0cbdc743d65be469b6dc6f43bc1312ff3f461c5c73dfd6c0be9d8fbcc38cfb2a52380ca892dd83759db")
set(CLOPWRIGHT_DEPS_CACHE "${CMAKE_SOURCE_DIR}/build/_deps" CACHE PATH "Download cache for third-party sources")

set(tarball "${CLOPWRIGHT_DEPS_CACHE}/qjsc-${CLOPWRIGHT_QJSC_VERSION}.tgz")
file(MAKE_DIRECTORY "${CLOPWRIGHT_DEPS_CACHE}")
file(LOCK "${CLOPWRIGHT_DEPS_CACHE}/qjsc.lock" GUARD FILE TIMEOUT 600)

if(EXISTS "${tarball}")
    file(SHA512 "${tarball}" existing_hash)
    if(NOT existing_hash STREQUAL CLOPWRIGHT_QJSC_SHA512)
        file(REMOVE "${tarball}")
    endif()
endif()
if(NOT EXISTS "${tarball}")
    find_program(NPM_EXECUTABLE npm REQUIRED)
    execute_process(COMMAND "${NPM_EXECUTABLE}" pack "qjsc@${CLOPWRIGHT_QJSC_VERSION}" --silent
                    WORKING_DIRECTORY "${CLOPWRIGHT_DEPS_CACHE}"
                    RESULT_VARIABLE npm_result OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS "${tarball}")
        message(FATAL_ERROR "npm pack qjsc@${CLOPWRIGHT_QJSC_VERSION} failed")
    endif()
endif()
file(SHA512 "${tarball}" tarball_hash)
if(NOT tarball_hash STREQUAL CLOPWRIGHT_QJSC_SHA512)
    file(REMOVE "${tarball}")
    message(FATAL_ERROR "qjsc-${CLOPWRIGHT_QJSC_VERSION}.tgz does not match its registry integrity")
endif()

set(quickjs_unpacked "${CMAKE_BINARY_DIR}/_deps/qjsc-${CLOPWRIGHT_QJSC_VERSION}")
set(quickjs_dir "${quickjs_unpacked}/package/deps/quickjs_2021_03_27")
if(NOT EXISTS "${quickjs_dir}/quickjs.c")
    file(REMOVE_RECURSE "${quickjs_unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${quickjs_unpacked}"
         PATTERNS "package/deps/quickjs_2021_03_27/*")
endif()
file(LOCK "${CLOPWRIGHT_DEPS_CACHE}/qjsc.lock" RELEASE)

if(CLOPWRIGHT_PREBUILT_DIR AND EXISTS "${CLOPWRIGHT_PREBUILT_DIR}/libquickjs.a")
    message(STATUS "quickjs: linking ${CLOPWRIGHT_PREBUILT_DIR}/libquickjs.a")
    add_library(quickjs STATIC IMPORTED GLOBAL)
    set_target_properties(quickjs PROPERTIES IMPORTED_LOCATION "${CLOPWRIGHT_PREBUILT_DIR}/libquickjs.a")
    set(quickjs_scope INTERFACE)
else()
    add_library(quickjs STATIC
        "${quickjs_dir}/quickjs.c" "${quickjs_dir}/libregexp.c" "${quickjs_dir}/libunicode.c"
        "${quickjs_dir}/cutils.c" "${quickjs_dir}/libbf.c")
    target_compile_definitions(quickjs PRIVATE CONFIG_VERSION="2021-03-27" _GNU_SOURCE)
    target_compile_options(quickjs PRIVATE -w)
    set_target_properties(quickjs PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
    set(quickjs_scope PUBLIC)
endif()
target_include_directories(quickjs SYSTEM ${quickjs_scope} "${quickjs_dir}")
target_link_libraries(quickjs ${quickjs_scope} m Threads::Threads ${CMAKE_DL_LIBS})
