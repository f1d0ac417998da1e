# Run by CTest when it reads the tests (TEST_INCLUDE_FILES): one test for each test suite of a
# program, which runs that suite's tests in one process (--gtest_filter=Suite.*). Starting a program
# under the sanitizers with its application costs about a second of processor time, more than most
# tests take; a process for each suite rather than each test saves it a thousand times over, and a
# test still has to pass beside its neighbours. The list is read again whenever the program changes.
# Set before including: program, list (the file this writes), prefix (of the tests' names), folder
# (where they run).
if(NOT EXISTS "${program}")
    add_test("${prefix}_NOT_BUILT" "${program}_NOT_BUILT")
    return()
endif()
if(NOT EXISTS "${list}" OR "${program}" IS_NEWER_THAN "${list}")
    # Listing starts the program, which a busy machine slows well past a few seconds. Its settings
    # are CTest's own environment for that while, and then as they were.
    set(listing_env QT_QPA_PLATFORM=offscreen MALVORY_PLATFORM=sim ASAN_OPTIONS=detect_leaks=0)
    foreach(pair IN LISTS listing_env)
        string(REGEX MATCH "^[^=]+" key "${pair}")
        string(LENGTH "${key}=" skip)
        string(SUBSTRING "${pair}" ${skip} -1 value)
        set(saved_defined_${key} 0)
        if(DEFINED ENV{${key}})
            set(saved_defined_${key} 1)
        endif()
        set(saved_${key} "$ENV{${key}}")
        set(ENV{${key}} "${value}")
    endforeach()
    execute_process(COMMAND "${program}" --gtest_list_tests
        WORKING_DIRECTORY "${folder}" TIMEOUT 120 OUTPUT_VARIABLE out RESULT_VARIABLE status)
    foreach(pair IN LISTS listing_env)
        string(REGEX MATCH "^[^=]+" key "${pair}")
        if(saved_defined_${key})
            set(ENV{${key}} "${saved_${key}}")
        else()
            unset(ENV{${key}})
        endif()
    endforeach()
    if(NOT status EQUAL 0)
        message(WARNING "${program} --gtest_list_tests failed (${status})")
        add_test("${prefix}_NOT_LISTED" "${program}" --gtest_list_tests)
        return()
    endif()
    set(text "")
    string(REPLACE "\n" ";" lines "${out}")
    foreach(line IN LISTS lines)
        # A suite's line is its name and a dot, a typed suite's with "  # TypeParam = ..." after it.
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
            set(suite "${CMAKE_MATCH_1}")
            string(APPEND text "add_test([=[${prefix}.${suite}]=] [=[${program}]=] [=[--gtest_filter=${suite}.*]=])\n"
                "set_tests_properties([=[${prefix}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${folder}]=]"
                " ENVIRONMENT [=[QT_QPA_PLATFORM=offscreen;MALVORY_PLATFORM=sim;MALVORY_TEST_SKIPPED_EXIT_CODE=77]=]"
                # A test that could not run (no bus, no tool) counts the suite as skipped, not passed.
                " SKIP_RETURN_CODE 77)\n")
        endif()
    endforeach()
    file(WRITE "${list}" "${text}")
endif()
include("${list}")
