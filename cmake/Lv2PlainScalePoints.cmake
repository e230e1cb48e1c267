# Rewrites the scale points of an LV2 bundle's dsp.ttl, as the framework's LV2 wrapper
# writes it, to the plain values the plug-in reads.
#
# The wrapper describes every parameter with its plain range (a choice of three: minimum 0,
# maximum 2) but gives the scale points, the entries of the list a host offers, normalised
# values (0, 0.5, 1). A host sends the value of the entry it chose, and the plug-in reads that
# value in plain units: "Modern" (0.5) would select Classic. Here each scale point k of n
# becomes minimum + (maximum - minimum) * k / (n - 1): 0, 1, 2 for a choice of three.
#
# Every value is checked against what the wrapper is known to write: anything else (another
# number format, a range whose points are not whole numbers) stops the build rather than
# being guessed at. Running it again on a rewritten file changes nothing.
#
# Usage: cmake -DTTL=<bundle>/dsp.ttl -P Lv2PlainScalePoints.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "Lv2PlainScalePoints: no LV2 description at '${TTL}'")
endif()

file(READ "${TTL}" text)
# Turtle ends its clauses with ';', which CMake would read as a list separator: hide it.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" text "${text}")

# The value the wrapper writes for point k of n: k / (n - 1) printed with six significant
# digits. Compared in millionths, within one for the rounding of the last digit.
function(tarnwick_check_normalised value k last subject)
    if(NOT value MATCHES "^([0-9]+)(\\.([0-9]+))?$")
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: scale point value '${value}' is not a plain decimal")
    endif()
    set(whole "${CMAKE_MATCH_1}")
    set(fraction "${CMAKE_MATCH_3}000000")
    string(SUBSTRING "${fraction}" 0 6 fraction)
    string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
    math(EXPR millionths "${whole} * 1000000 + ${fraction}")
    math(EXPR expected "${k} * 1000000 / ${last}")
    math(EXPR difference "${millionths} - ${expected}")
    if(difference GREATER 1 OR difference LESS -1)
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: scale point ${k} of 0..${last} has value '${value}', not the normalised ${k}/${last}")
    endif()
endfunction()

# Rewrites the scale points of one statement (a parameter's description).
function(tarnwick_rewrite_statement statement out_var)
    string(REGEX MATCH "^[^\n]*" subject "${statement}")
    if(NOT statement MATCHES "lv2:minimum (-?[0-9]+)[ \t\n${semicolon}]")
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: scale points without a whole-number lv2:minimum")
    endif()
    set(minimum "${CMAKE_MATCH_1}")
    if(NOT statement MATCHES "lv2:maximum (-?[0-9]+)[ \t\n${semicolon}]")
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: scale points without a whole-number lv2:maximum")
    endif()
    set(maximum "${CMAKE_MATCH_1}")

    string(REGEX MATCHALL "rdf:value " markers "${statement}")
    list(LENGTH markers count)
    if(count LESS 2)
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: fewer than two scale points")
    endif()
    math(EXPR last "${count} - 1")
    math(EXPR span "${maximum} - ${minimum}")
    math(EXPR remainder "${span} % ${last}")
    if(NOT remainder EQUAL 0)
        message(FATAL_ERROR "Lv2PlainScalePoints: ${subject}: ${count} points over ${minimum}..${maximum} are not whole numbers")
    endif()

    set(result "")
    set(rest "${statement}")
    foreach(k RANGE ${last})
        string(FIND "${rest}" "rdf:value " at)
        math(EXPR value_at "${at} + 10")
        string(SUBSTRING "${rest}" 0 ${value_at} head)
        string(SUBSTRING "${rest}" ${value_at} -1 rest)
        string(REGEX MATCH "^[^ \t\n${semicolon}]+" value "${rest}")
        string(LENGTH "${value}" value_length)
        string(SUBSTRING "${rest}" ${value_length} -1 rest)

        math(EXPR plain "${minimum} + ${span} * ${k} / ${last}")
        if(NOT value STREQUAL "${plain}")
            tarnwick_check_normalised("${value}" ${k} ${last} "${subject}")
        endif()
        string(APPEND result "${head}${plain}")
    endforeach()
    string(APPEND result "${rest}")
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Statements are separated by blank lines; only those with scale points change.
set(rewritten "")
set(rest "${text}")
while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n\n" cut)
    if(cut EQUAL -1)
        set(statement "${rest}")
        set(rest "")
    else()
        math(EXPR cut "${cut} + 2")
        string(SUBSTRING "${rest}" 0 ${cut} statement)
        string(SUBSTRING "${rest}" ${cut} -1 rest)
    endif()
    if(statement MATCHES "lv2:scalePoint")
        tarnwick_rewrite_statement("${statement}" statement)
    endif()
    string(APPEND rewritten "${statement}")
endwhile()

string(REPLACE "${semicolon}" ";" rewritten "${rewritten}")
string(REPLACE "${semicolon}" ";" original "${text}")
if(NOT rewritten STREQUAL original)
    file(WRITE "${TTL}" "${rewritten}")
endif()
