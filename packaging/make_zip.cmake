# Lays out the release folder and zips it (cmake -P, run by the target lumbrel_zip).
#
#   PACKAGE_NAME     Lumbrel-<version>: the one folder the zip unpacks to
#   PACKAGE_ZIP      the zip to write; SHA256SUMS is written beside it
#   STAGING_DIR      scratch folder, emptied first
#   MAIN_PROGRAM     Lumbrel.exe;  BATCH_PROGRAM  LumbrelBatch.exe, or empty
#   DOCUMENTS        the Markdown files, copied with Windows line ends
#   GUIDE            the Markdown file also shipped as HTML (README.ja.md)
#   PICTURES         the pictures the guide shows, shipped in docs\ beside it
#   TEXTS            plain texts, copied with Windows line ends; LICENSE becomes LICENSE.txt
#   SETTINGS_SAMPLE  the sample settings file, kept in UTF-8, shipped in code page 932
#
# Every entry of the zip carries the time of the last commit, SOURCE_DATE_EPOCH
# in the environment (tools/package.sh sets it), so one commit always gives
# the same zip.
cmake_minimum_required(VERSION 3.20)

foreach(required PACKAGE_NAME PACKAGE_ZIP STAGING_DIR MAIN_PROGRAM DOCUMENTS GUIDE TEXTS SETTINGS_SAMPLE)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "make_zip.cmake: ${required} is not set")
    endif()
endforeach()
set(source_time "$ENV{SOURCE_DATE_EPOCH}")
if(NOT source_time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "make_zip.cmake: SOURCE_DATE_EPOCH is not set to a number of seconds")
endif()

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
foreach(text IN LISTS TEXTS)
    get_filename_component(name ${text} NAME)
    if(NOT name MATCHES "\\.")
        set(name ${name}.txt)  # opens with a double-click
    endif()
    write_with_crlf(${text} ${folder}/${name} "")
endforeach()

# The guide as HTML, which any browser opens with a double-click; its pictures
# beside it, where its links find them. The guide is written a sentence a line:
# each line stays a line (no space is put between Japanese lines).
get_filename_component(guide_name ${GUIDE} NAME_WLE)
get_filename_component(guide_file ${GUIDE} NAME)
execute_process(
    COMMAND cmark-gfm --hardbreaks --extension table --extension autolink ${GUIDE}
    OUTPUT_VARIABLE guide_body
    RESULT_VARIABLE render_result
    ERROR_VARIABLE render_error
)
if(NOT render_result EQUAL 0)
    message(FATAL_ERROR "cannot render ${guide_file} as HTML: ${render_error}")
endif()
string(REGEX MATCH "<h1>[^<]*</h1>" guide_heading "${guide_body}")
string(REGEX REPLACE "</?h1>" "" guide_title "${guide_heading}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/guide_page.html.in guide_page)
string(REPLACE "@TITLE@" "${guide_title}" guide_page "${guide_page}")
string(REPLACE "@BODY@" "${guide_body}" guide_page "${guide_page}")
set(guide_html ${STAGING_DIR}/${guide_name}.html.lf)
file(WRITE ${guide_html} "${guide_page}")
write_with_crlf(${guide_html} ${folder}/${guide_name}.html "")
file(REMOVE ${guide_html})
if(PICTURES)
    file(MAKE_DIRECTORY ${folder}/docs)
    file(COPY ${PICTURES} DESTINATION ${folder}/docs)
endif()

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

# The same entries in the same order, with the same times and modes, every
# run: sorted names, the commit's time in UTC (a zip keeps local times), no
# extra fields (zip -X leaves out the owner and the other Unix times).
file(GLOB_RECURSE entries RELATIVE ${STAGING_DIR} ${folder}/*)
list(SORT entries)
foreach(entry IN LISTS entries)
    file(CHMOD ${STAGING_DIR}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
list(JOIN entries "\n" entry_list)
file(WRITE ${STAGING_DIR}/entries.txt "${entry_list}\n")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -h -d @${source_time} ${entries}
    WORKING_DIRECTORY ${STAGING_DIR}
    RESULT_VARIABLE touch_result
)
file(REMOVE ${PACKAGE_ZIP})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 ${PACKAGE_ZIP} -@
    INPUT_FILE ${STAGING_DIR}/entries.txt
    WORKING_DIRECTORY ${STAGING_DIR}
    RESULT_VARIABLE zip_result
)
if(NOT touch_result EQUAL 0 OR NOT zip_result EQUAL 0)
    message(FATAL_ERROR "cannot write ${PACKAGE_ZIP}")
endif()

# What a user checks the download against: sha256sum -c SHA256SUMS, or
# certutil -hashfile NAME SHA256 on Windows.
get_filename_component(zip_dir ${PACKAGE_ZIP} DIRECTORY)
get_filename_component(zip_name ${PACKAGE_ZIP} NAME)
file(SHA256 ${PACKAGE_ZIP} zip_hash)
file(WRITE ${zip_dir}/SHA256SUMS "${zip_hash}  ${zip_name}\n")
