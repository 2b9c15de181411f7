# Read by CTest after the end-to-end tests are discovered: the tests that wait through
# most of a minute of real time start first, so that under -j they run beside the many
# short ones instead of after them.
set_tests_properties(e2e.DoorFaults.ARecordLockedByAnotherProgramPastTheRetryTime e2e.Soak.TheDoorBesideTwoNodes
                     e2e.AdminBulkTest.ARecordHeldPastTheRetryTimeIsSkippedAndTheRunGoesOn
                     PROPERTIES COST 1000)
