# Files kept out of unity batches (CMAKE_UNITY_BUILD). None today: file-local
# names differ between the sources of a target (shared values live in headers,
# test files keep their helpers in a namespace of their own). A file that must
# compile alone is listed here with the reason.
