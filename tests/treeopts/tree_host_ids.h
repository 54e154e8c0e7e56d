// Resource ids of the test host dialog (kept clear of the program's ids).
#pragma once

#define IDD_TREE_HOST 901
#define IDC_HOST_TREE 1001
