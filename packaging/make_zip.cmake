# Lays out the release folder and zips it (cmake -P, run by the target lumbrel_zip).
#
#   PACKAGE_NAME     Lumbrel-<version>: the one folder the zip unpacks to
#   PACKAGE_ZIP      the zip to write
#   STAGING_DIR      scratch folder, emptied first
#   MAIN_PROGRAM     Lumbrel.exe;  BATCH_PROGRAM  LumbrelBatch.exe, or empty
#   DOCUMENTS        the Markdown files, copied with Windows line ends
#   SETTINGS_SAMPLE  the sample settings file, kept in UTF-8, shipped in code page 932
cmake_minimum_required(VERSION 3.20)

foreach(required PACKAGE_NAME PACKAGE_ZIP STAGING_DIR MAIN_PROGRAM DOCUMENTS SETTINGS_SAMPLE)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "make_zip.cmake: ${required} is not set")
    endif()
endforeach()

set(folder ${STAGING_DIR}/${PACKAGE_NAME})
file(REMOVE_RECURSE ${STAGING_DIR})
file(MAKE_DIRECTORY ${folder})

file(COPY ${MAIN_PROGRAM} DESTINATION ${folder})
if(BATCH_PROGRAM)
    file(COPY ${BATCH_PROGRAM} DESTINATION ${folder})
endif()

# Text for Notepad on every Windows the tool still meets: CRLF line ends, and
# for UTF-8 a byte order mark, without which an older Notepad on a Japanese
# system reads the file as Shift-JIS.
function(write_with_crlf source target prefix)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${target} "${prefix}${text}")
endfunction()

string(ASCII 239 187 191 utf8_bom)
foreach(document IN LISTS DOCUMENTS)
    get_filename_component(name ${document} NAME)
    write_with_crlf(${document} ${folder}/${name} "${utf8_bom}")
endforeach()

# The settings file is read by the private-profile functions in the system's
# ANSI code page, 932 on the target: section names in katakana must arrive as
# Shift-JIS bytes. iconv stops on any character that code page cannot hold.
get_filename_component(sample_name ${SETTINGS_SAMPLE} NAME)
set(sample_utf8 ${STAGING_DIR}/${sample_name}.utf8)
write_with_crlf(${SETTINGS_SAMPLE} ${sample_utf8} "")
execute_process(
    COMMAND iconv -f UTF-8 -t CP932 ${sample_utf8}
    OUTPUT_FILE ${folder}/${sample_name}
    RESULT_VARIABLE iconv_result
    ERROR_VARIABLE iconv_error
)
if(NOT iconv_result EQUAL 0)
    message(FATAL_ERROR "${sample_name} cannot be converted to code page 932: ${iconv_error}")
endif()
file(REMOVE ${sample_utf8})

file(REMOVE ${PACKAGE_ZIP})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${PACKAGE_ZIP} --format=zip ${PACKAGE_NAME}
    WORKING_DIRECTORY ${STAGING_DIR}
    RESULT_VARIABLE zip_result
)
if(NOT zip_result EQUAL 0)
    message(FATAL_ERROR "cannot write ${PACKAGE_ZIP}")
endif()
