// Tests of the Icon decoder: filled in with the decoder.
