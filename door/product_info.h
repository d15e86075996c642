// The product's identity texts, printed in screen headers, the status-line
// title, the bulletins, the error messages and the time-bank record. They are
// held scrambled in the program and unscrambled once at start-up.
#pragma once

struct ProductInfo {
    char product_name[20];     // at most 19 characters
    char product_version[20];
    char credit_label[20];
    char credit_date[20];
    char credit_holder[40];
    char about_item_1[20];     // four product lines of the About screen
    char about_item_2[20];
    char about_item_3[20];
    char about_item_4[20];
    char contact_mail[80];     // the maker's contact values on the About screen
    char contact_bbs[80];
    char contact_fidonet[80];
    char contact_internet[80];
};

extern ProductInfo product_info;

void product_info_unscramble();
