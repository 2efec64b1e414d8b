# The conversions of the musl build, checked on musl itself: the platform tests link GoogleTest
# and glibc's libstdc++, so they run the same sources on glibc. The check links the port's
# platform library as the product does; its own main keeps the library's start-up out.
add_executable(zero_musl_conversions_check ${CMAKE_CURRENT_LIST_DIR}/conversions_check.cpp)
target_link_libraries(zero_musl_conversions_check PRIVATE zero_product_flags zero_platform
    zero_product_link)
add_test(NAME platform/musl/conversions COMMAND zero_musl_conversions_check)
set_tests_properties(platform/musl/conversions PROPERTIES LABELS "unit;layer:platform;linux")
